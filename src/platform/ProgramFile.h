// The path of the running program's executable file.
#pragma once

#include <string>

// The full path of the executable this process runs; raises the
// operating-system error when it cannot be read.
std::string ProgramFilePath();
// The folder part and the file-name part of a path ("." for a bare name).
std::string ExtractFileDir(const std::string& Path);
std::string ExtractFileName(const std::string& Path);
