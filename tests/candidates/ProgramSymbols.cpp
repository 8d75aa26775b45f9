/*
 * Reads the running program's own ELF file and maps bare function names to the addresses stored in
 * its symbol table. Section headers lead to the symbol table, whose link gives the string table;
 * each name is then demangled and trimmed. Functions whose trimmed names coincide, such as
 * overloads, keep separate entries. A stripped program yields an empty map.
 */
#include "candidates/ProgramSymbols.h"

#include <cxxabi.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

std::multimap<std::string, std::uintptr_t> FunctionSymbolAddresses() {
  const std::string AnonymousScope = "(anonymous namespace)::";
  std::ifstream File("/proc/self/exe", std::ios::binary);
  const std::vector<char> Image((std::istreambuf_iterator<char>(File)),
                                std::istreambuf_iterator<char>());
  std::multimap<std::string, std::uintptr_t> Addresses;
  if (Image.size() < sizeof(Elf64_Ehdr)) return Addresses;
  Elf64_Ehdr Header;
  std::memcpy(&Header, Image.data(), sizeof Header);
  // Copied out because the byte buffer does not promise the alignment the structure needs.
  const auto SectionAt = [&](std::size_t Index) {
    Elf64_Shdr Section;
    std::memcpy(&Section, Image.data() + Header.e_shoff + Index * sizeof(Elf64_Shdr),
                sizeof Section);
    return Section;
  };
  for (std::size_t I = 0; I < Header.e_shnum; ++I) {
    const Elf64_Shdr Table = SectionAt(I);
    if (Table.sh_type != SHT_SYMTAB) continue;
    const Elf64_Shdr Names = SectionAt(Table.sh_link);
    for (std::size_t Offset = 0; Offset + sizeof(Elf64_Sym) <= Table.sh_size;
         Offset += sizeof(Elf64_Sym)) {
      Elf64_Sym Symbol;
      std::memcpy(&Symbol, Image.data() + Table.sh_offset + Offset, sizeof Symbol);
      if (ELF64_ST_TYPE(Symbol.st_info) != STT_FUNC || Symbol.st_value == 0) continue;
      const char* Raw = Image.data() + Names.sh_offset + Symbol.st_name;
      int Status = 0;
      const std::unique_ptr<char, decltype(&std::free)> Demangled(
          abi::__cxa_demangle(Raw, nullptr, nullptr, &Status), &std::free);
      // Demangling fails for names without C++ mangling, such as main, so those stay as stored.
      std::string Name = Status == 0 ? Demangled.get() : Raw;
      if (Name.find("[clone") != std::string::npos) continue;
      // Must precede the cut at the first parenthesis, which would otherwise reduce "(anonymous
      // namespace)::Run(int)" to an empty name.
      for (std::size_t At = Name.find(AnonymousScope); At != std::string::npos;
           At = Name.find(AnonymousScope)) {
        Name.erase(At, AnonymousScope.size());
      }
      Name = Name.substr(0, Name.find('('));
      // With parameters already gone, "ns::Run(std::string)" yields "Run", not "string)".
      const std::size_t Scope = Name.rfind("::");
      if (Scope != std::string::npos) Name = Name.substr(Scope + 2);
      Addresses.emplace(Name, static_cast<std::uintptr_t>(Symbol.st_value));
    }
  }
  return Addresses;
}
