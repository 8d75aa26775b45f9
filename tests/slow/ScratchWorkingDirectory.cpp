// The whole-run tests run in a scratch directory of their own.
#include "core/ScratchWorkingDirectory.h"
