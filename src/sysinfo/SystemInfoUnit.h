// The texts that describe the build, the program and the machine.
#pragma once

#include <string>

std::string CompilerNameText();
std::string CompilerSettingsText();
std::string ProgramVersionText();
std::string ProcessorDescription();
std::string WindowsVersionText();
std::string InstructionSetText();
