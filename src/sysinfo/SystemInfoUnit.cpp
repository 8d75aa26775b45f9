#include "sysinfo/SystemInfoUnit.h"

// Placeholders until processor identification and the environment texts exist.
std::string CompilerNameText() { return "GNU C++"; }
std::string CompilerSettingsText() { return "R- Q- O+"; }
std::string ProgramVersionText() { return "1.3.1"; }
std::string ProcessorDescription() { return ""; }
std::string WindowsVersionText() { return ""; }
std::string InstructionSetText() { return "Unknown"; }
