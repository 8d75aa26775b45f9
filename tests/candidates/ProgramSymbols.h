// The function symbols of the running program by routine name: where the
// tests find routines that no registry lists.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/ElfFile.h"

// Routine name (without namespace, parameters or clone suffix) to the
// addresses of its symbols in the file. The program is loaded at a page
// boundary, so an address modulo 4096 is the same at run time.
inline std::multimap<std::string, std::uintptr_t> FunctionSymbolAddresses() {
  std::multimap<std::string, std::uintptr_t> Addresses;
  for (const TProgramSymbol& Symbol : ProgramSymbols()) {
    if (Symbol.IsFunction) Addresses.emplace(Symbol.Name, Symbol.Address);
  }
  return Addresses;
}
