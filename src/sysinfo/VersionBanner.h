// What --version prints for each of the programs.
#pragma once

#include <string>

// "<Program> 1.3.1 (file version 1.3.1.24)", then the compiler and the build
// settings, one per line, ending in a newline.
std::string VersionBanner(const std::string& Program);
