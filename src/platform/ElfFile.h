// Reading a little-endian 64-bit ELF file: its section headers, a section's
// bytes and its symbol table. The one ELF reader of the program: the version
// note (sysinfo) and the routines' and labels' addresses (placement) both
// come through it.
#pragma once

#include <elf.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

class TElfFile {
 public:
  // Opens FileName; Valid() is false when it cannot be read or is no
  // little-endian ELF64 file with section headers inside its bounds.
  explicit TElfFile(const std::string& FileName);

  [[nodiscard]] bool Valid() const { return IsValid; }
  [[nodiscard]] const std::vector<Elf64_Shdr>& Sections() const { return SectionHeaders; }

  // The bytes of one of Sections(); false when they lie outside the file.
  bool ReadSection(const Elf64_Shdr& Section, std::vector<unsigned char>& Bytes);

  struct TSymbol {
    std::string Name;  // as stored (mangled)
    std::uint64_t Address;
    std::uint64_t Size;
    unsigned char Type;  // STT_FUNC, STT_NOTYPE, ...
  };
  // Every named, defined entry of the symbol tables (SHT_SYMTAB); none for a
  // stripped file.
  std::vector<TSymbol> Symbols();

 private:
  bool ReadAt(std::uint64_t Offset, void* Buffer, std::size_t Size);

  std::ifstream File;
  std::uint64_t FileSize = 0;
  bool IsValid = false;
  std::vector<Elf64_Shdr> SectionHeaders;
};

// A symbol of the running program with its name reduced to the routine's
// own name: demangled, without namespaces, parameters or template arguments
// of the scope. Clones the compiler made ("[clone ...]") are left out.
struct TProgramSymbol {
  std::string Name;
  std::uint64_t Address;  // in the file; the load moves it by whole pages
  std::uint64_t Size;
  bool IsFunction;  // false for a label (STT_NOTYPE)
};

// The function and label symbols of /proc/self/exe (read once, then kept);
// empty when the program file has no symbol table.
const std::vector<TProgramSymbol>& ProgramSymbols();
