// Result files and the command line: not built yet.
#include "core/SkavixCore.h"

void TSkavixCore::ComputeResultFileNames() {}
void TSkavixCore::RunCommandLine() {}

void TSkavixCore::DeleteResultFiles() const {}
