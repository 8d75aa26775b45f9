// The function symbols of the running program, read from its own ELF symbol
// table: where the tests find routines that no registry lists.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Routine name (without namespace, parameters or clone suffix) to the
// addresses of its symbols in the file. The program is loaded at a page
// boundary, so an address modulo 4096 is the same at run time.
std::multimap<std::string, std::uintptr_t> FunctionSymbolAddresses();
