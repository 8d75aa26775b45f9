// The unit tests run in a scratch directory of their own.
#include "support/ScratchWorkingDirectory.h"
