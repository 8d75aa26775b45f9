/*
 * Parses a 64-bit little-endian ELF file through one stream and turns its symbol tables into name
 * and address records. The constructor checks the header, loads the section headers and sets
 * IsValid last, so an early return leaves the object invalid. Symbols then walks those headers,
 * fetching each table and its names through ReadSection and ReadAt, which move the shared stream
 * position. ProgramSymbols does this once for the running program and shortens function names with
 * RoutineName.
 */
#include "platform/ElfFile.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>

TElfFile::TElfFile(const std::string& FileName) : File(FileName, std::ios::binary) {
  if (!File) return;
  File.seekg(0, std::ios::end);
  const auto End = File.tellg();
  if (End < 0) return;
  FileSize = static_cast<std::uint64_t>(End);
  Elf64_Ehdr Header{};
  if (!ReadAt(0, &Header, sizeof Header)) return;
  if (std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0 || Header.e_ident[EI_CLASS] != ELFCLASS64 ||
      Header.e_ident[EI_DATA] != ELFDATA2LSB || Header.e_shoff == 0 ||
      Header.e_shentsize < sizeof(Elf64_Shdr)) {
    return;
  }
  const auto SectionAt = [&](std::uint64_t Index, Elf64_Shdr& Section) {
    const std::uint64_t Offset = Header.e_shoff + Index * Header.e_shentsize;
    return Offset + sizeof Section <= FileSize && ReadAt(Offset, &Section, sizeof Section);
  };
  std::uint64_t SectionCount = Header.e_shnum;
  if (SectionCount == 0) {  // extended numbering: the count is in section 0
    Elf64_Shdr First{};
    if (!SectionAt(0, First)) return;
    SectionCount = First.sh_size;
  }
  // Bounds the count before the resize, so a corrupt one cannot ask for a huge allocation. The
  // divisor is at least 64, because smaller entry sizes were turned away above.
  if (SectionCount > FileSize / Header.e_shentsize) return;
  SectionHeaders.resize(SectionCount);
  for (std::uint64_t Index = 0; Index < SectionCount; ++Index) {
    if (!SectionAt(Index, SectionHeaders[Index])) {
      SectionHeaders.clear();
      return;
    }
  }
  IsValid = true;
}

bool TElfFile::ReadAt(std::uint64_t Offset, void* Buffer, std::size_t Size) {
  // A read that ran into the end of the file leaves error bits set, which would make this seek and
  // read fail too.
  File.clear();
  File.seekg(static_cast<std::streamoff>(Offset));
  File.read(static_cast<char*>(Buffer), static_cast<std::streamsize>(Size));
  return File.good() || (File.eof() && File.gcount() == static_cast<std::streamsize>(Size));
}

bool TElfFile::ReadSection(const Elf64_Shdr& Section, std::vector<unsigned char>& Bytes) {
  // The size is compared first so that the subtraction cannot wrap. In a file of 1000 bytes, a
  // section of 200 may start at 800 at the latest. SHT_NOBITS sections occupy no bytes in the
  // file.
  if (Section.sh_type == SHT_NOBITS || Section.sh_size > FileSize ||
      Section.sh_offset > FileSize - Section.sh_size) {
    return false;
  }
  Bytes.resize(Section.sh_size);
  return ReadAt(Section.sh_offset, Bytes.data(), Bytes.size());
}

std::vector<TElfFile::TSymbol> TElfFile::Symbols() {
  std::vector<TSymbol> Result;
  if (!IsValid) return Result;
  std::vector<unsigned char> Table;
  std::vector<unsigned char> Names;
  for (const Elf64_Shdr& Section : SectionHeaders) {
    if (Section.sh_type != SHT_SYMTAB || Section.sh_link >= SectionHeaders.size() ||
        !ReadSection(Section, Table) || !ReadSection(SectionHeaders[Section.sh_link], Names)) {
      continue;
    }
    for (std::size_t Offset = 0; Offset + sizeof(Elf64_Sym) <= Table.size();
         Offset += sizeof(Elf64_Sym)) {
      Elf64_Sym Symbol{};
      std::memcpy(&Symbol, Table.data() + Offset, sizeof Symbol);
      if (Symbol.st_name == 0 || Symbol.st_name >= Names.size() || Symbol.st_shndx == SHN_UNDEF) {
        continue;
      }
      const char* Name = reinterpret_cast<const char*>(Names.data()) + Symbol.st_name;
      // A last name without its terminating zero stops at the table's end instead of running past
      // it.
      const std::size_t Length = strnlen(Name, Names.size() - Symbol.st_name);
      Result.push_back({std::string(Name, Length), Symbol.st_value, Symbol.st_size,
                        static_cast<unsigned char>(ELF64_ST_TYPE(Symbol.st_info))});
    }
  }
  return Result;
}

namespace {

// The routine's own name, or empty for a clone the compiler made.
std::string RoutineName(const std::string& Raw) {
  static const std::string AnonymousScope = "(anonymous namespace)::";
  int Status = 0;
  const std::unique_ptr<char, decltype(&std::free)> Demangled(
      abi::__cxa_demangle(Raw.c_str(), nullptr, nullptr, &Status), &std::free);
  // A name that is not mangled, such as main, fails to demangle and is kept as it is.
  std::string Name = Status == 0 ? Demangled.get() : Raw;
  if (Name.find("[clone") != std::string::npos) return {};
  // The anonymous scope goes first, since its own parenthesis would cut the name short in the next
  // step: A::(anonymous namespace)::F(int) becomes A::F(int), then A::F, then F.
  for (std::size_t At = Name.find(AnonymousScope); At != std::string::npos;
       At = Name.find(AnonymousScope)) {
    Name.erase(At, AnonymousScope.size());
  }
  Name = Name.substr(0, Name.find('('));
  const std::size_t Scope = Name.rfind("::");
  if (Scope != std::string::npos) Name = Name.substr(Scope + 2);
  return Name;
}

}  // namespace

const std::vector<TProgramSymbol>& ProgramSymbols() {
  static const std::vector<TProgramSymbol> Symbols = [] {
    std::vector<TProgramSymbol> Result;
    TElfFile Program("/proc/self/exe");
    for (const TElfFile::TSymbol& Symbol : Program.Symbols()) {
      const bool IsFunction = Symbol.Type == STT_FUNC;
      if ((!IsFunction && Symbol.Type != STT_NOTYPE) || Symbol.Address == 0) continue;
      // Labels keep their name as written; only functions are mangled.
      std::string Name = IsFunction ? RoutineName(Symbol.Name) : Symbol.Name;
      if (Name.empty()) continue;
      Result.push_back({std::move(Name), Symbol.Address, Symbol.Size, IsFunction});
    }
    return Result;
  }();
  return Symbols;
}
