/*
 * Opens shared libraries and turns the table each one exports into TLoadedRoutine records.
 * ParseLoadRequest splits an argument into path and prefix; LoadRoutineLibraries takes each
 * request through the file check, dlopen, the table function and the checks of each entry. A
 * failed check throws ELoadError, so the caller gets the routines of all requests or none.
 * Libraries opened before a refusal stay loaded.
 */
#include "loaded/RoutineLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "skavix/routine.h"

namespace {

// More entries than any library means to export: a table that claims this
// many is garbage, not read further.
constexpr std::uint32_t MaxEntries = 4096;

// The parts of a message one after another.
template <typename... TParts>
std::string Joined(const TParts&... Parts) {
  // The fold appends the parts from left to right. Numbers must come as text: += with an integer
  // would append a single character.
  std::string Text;
  ((Text += Parts), ...);
  return Text;
}

[[noreturn]] void Refuse(const TLoadRequest& Request, const std::string& Cause) {
  throw ELoadError("cannot load " + Request.Path + ": " + Cause);
}

// The file exists and is a 64-bit little-endian ELF shared object for this
// machine; else the load is refused with what it is instead.
void CheckFile(const TLoadRequest& Request) {
  struct stat Info {};
  if (stat(Request.Path.c_str(), &Info) != 0) {
    Refuse(Request, std::strerror(errno));
  }
  // Tested before the file is opened, since opening a named pipe would wait for a writer. stat
  // follows symbolic links, so a link to a library passes.
  if (!S_ISREG(Info.st_mode)) Refuse(Request, "not a regular file");
  std::ifstream File(Request.Path, std::ios::binary);
  Elf64_Ehdr Header{};
  File.read(reinterpret_cast<char*>(&Header), sizeof Header);
  if (!File) {
    // A short read still fills the first bytes of Header: a 20-byte file that starts with the ELF
    // magic is told as truncated, not as something foreign.
    if (File.gcount() >= SELFMAG && std::memcmp(Header.e_ident, ELFMAG, SELFMAG) == 0) {
      Refuse(Request, "a truncated ELF file, not a shared library");
    }
    // No bytes from a file with a size means that opening or reading failed; an empty file gets
    // the second text.
    Refuse(Request, File.gcount() == 0 && Info.st_size > 0
                        ? "the file cannot be read"
                        : "not a shared library (no ELF header)");
  }
  if (std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0) {
    Refuse(Request, "not a shared library (no ELF header)");
  }
  if (Header.e_ident[EI_CLASS] != ELFCLASS64 || Header.e_ident[EI_DATA] != ELFDATA2LSB ||
      Header.e_machine != EM_X86_64) {
    const int Bits = Header.e_ident[EI_CLASS] == ELFCLASS32 ? 32 : 64;
    // The machine number is in the file's own byte order, so a big-endian one is swapped for the
    // message: read as 0x1600 it becomes 0x0016, which is 22. The field lies at the same offset in
    // 32-bit and 64-bit headers.
    const unsigned Machine = Header.e_ident[EI_DATA] == ELFDATA2LSB
                                 ? Header.e_machine
                                 : (Header.e_machine >> 8U | (Header.e_machine & 0xFFU) << 8U);
    Refuse(Request, "a library for another machine (" + std::to_string(Bits) +
                        "-bit ELF, machine " + std::to_string(Machine) +
                        "); this program runs on x86-64 (machine " + std::to_string(EM_X86_64) +
                        ")");
  }
  if (Header.e_type != ET_DYN) {
    Refuse(Request, "an ELF file but not a shared library (type " + std::to_string(Header.e_type) +
                        "); build it with -shared -fPIC");
  }
}

struct TTakenName {
  std::string Name;
  std::string Library;
};

}  // namespace

// Most counts bytes of Text, not of the result, where an escaped byte takes four characters: a
// quote becomes \x22. The result ends in a quote even after a cut, and OutputExcerpt relies on
// that to place its dots.
std::string QuotedText(std::string_view Text, std::size_t Most) {
  std::string Out = "\"";
  for (std::size_t I = 0; I < Text.size() && I < Most; ++I) {
    const auto U = static_cast<unsigned char>(Text[I]);
    if (U >= 0x20 && U < 0x7F && U != '\\' && U != '"') {
      Out += static_cast<char>(U);
    } else {
      static constexpr char Hex[] = "0123456789ABCDEF";
      Out += std::string("\\x") + Hex[U >> 4U] + Hex[U & 0xFU];
    }
  }
  return Out + (Text.size() > Most ? "...\"" : "\"");
}

// Plain ASCII ranges keep the answer independent of the locale, which isalnum would not.
bool IsRoutineName(std::string_view Name) {
  if (Name.empty() || Name.size() > 63) return false;
  return std::ranges::all_of(Name, [](char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_';
  });
}

TLoadRequest ParseLoadRequest(const std::string& Argument) {
  // The first = splits, so later ones stay in the path: p=a=b.so is prefix p and path a=b.so. A
  // prefix of 31 characters and the joining underscore leave 31 of the 63 for a routine's own
  // name.
  const std::size_t Equals = Argument.find('=');
  if (Equals != std::string::npos && Equals > 0 && Equals <= 31 &&
      IsRoutineName(std::string_view(Argument).substr(0, Equals))) {
    return TLoadRequest{Argument.substr(Equals + 1), Argument.substr(0, Equals)};
  }
  // "a-b=x.so", a prefix of 41 letters: meant as PREFIX=LIB, unless a file has that name.
  struct stat Status {};
  // A slash before the = makes it part of a path, as in ./a=b.so, which is taken whole. With no
  // slash at all find gives npos, which is greater than any position, so the test holds.
  if (Equals != std::string::npos && Equals > 0 && Argument.find('/') > Equals &&
      stat(Argument.c_str(), &Status) != 0) {
    throw ELoadError("cannot load " + Argument + ": " + QuotedText(Argument.substr(0, Equals)) +
                     " is no prefix (1 to 31 letters, digits and _: --load PREFIX=LIB.so)");
  }
  return TLoadRequest{Argument, ""};
}

// Undoes ParseLoadRequest: prefix p and path x.so give p=x.so, which it splits the same way again.
std::string LoadArgument(const TLoadRequest& Request) {
  return Request.Prefix.empty() ? Request.Path : Request.Prefix + "=" + Request.Path;
}

std::vector<TLoadedRoutine> LoadRoutineLibraries(const std::vector<TLoadRequest>& Requests,
                                                 const TNameOwner& Owner) {
  std::vector<TLoadedRoutine> Routines;
  for (const TLoadRequest& Request : Requests) {
    CheckFile(Request);
    // A path without a slash would be looked for in the library folders.
    const std::string Absolute = std::filesystem::absolute(Request.Path).string();
    // Clears any earlier error, so that the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW resolves every function at once, so a missing one is refused here instead of ending
    // the process at a later call. RTLD_LOCAL keeps the libraries' symbols apart, as each exports
    // the same table function name.
    void* Handle = dlopen(Absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr) {
      const char* Why = dlerror();
      Refuse(Request, std::string("loading failed: ") + (Why != nullptr ? Why : "unknown error"));
    }
    // The library stays loaded: its routines are called until the process ends.
    void* Symbol = dlsym(Handle, SKAVIX_ROUTINES_SYMBOL);
    if (Symbol == nullptr) {
      Refuse(Request, "it exports no " SKAVIX_ROUTINES_SYMBOL
                      "() (see include/skavix/routine.h; is it declared SKAVIX_EXPORT?)");
    }
    // Only a function is called: data under the name would be run as code.
    Dl_info Where{};
    void* Found = nullptr;
    const bool Described = dladdr1(Symbol, &Where, &Found, RTLD_DL_SYMENT) != 0;
    const auto* SymbolEntry = static_cast<const Elf64_Sym*>(Found);
    // dladdr1 reports the symbol that covers an address, which may go by another name, so the name
    // is compared before its type is believed. Where nothing certain is known the load goes on. An
    // indirect function passes as well, because dlsym gives the address it resolves to.
    if (Described && SymbolEntry != nullptr && Where.dli_sname != nullptr &&
        std::strcmp(Where.dli_sname, SKAVIX_ROUTINES_SYMBOL) == 0 &&
        ELF64_ST_TYPE(SymbolEntry->st_info) != STT_FUNC &&
        ELF64_ST_TYPE(SymbolEntry->st_info) != STT_GNU_IFUNC) {
      Refuse(Request, "it exports " SKAVIX_ROUTINES_SYMBOL
                      " as data, not as a function (see include/skavix/routine.h)");
    }
    // Copies the bytes because C++ does not guarantee a cast from an object pointer to a function
    // pointer.
    skavix_routines_function TableOf = nullptr;
    std::memcpy(&TableOf, &Symbol, sizeof TableOf);
    const skavix_routine_table* Table = TableOf();
    if (Table == nullptr) Refuse(Request, SKAVIX_ROUTINES_SYMBOL "() returned no table");
    // The version is compared before the other fields are read, as their layout is only known for
    // this version.
    if (Table->interface_version != SKAVIX_ROUTINE_INTERFACE_VERSION) {
      Refuse(Request, "built for interface version " + std::to_string(Table->interface_version) +
                          "; this program knows version " +
                          std::to_string(SKAVIX_ROUTINE_INTERFACE_VERSION) + " only");
    }
    if (Table->count == 0) Refuse(Request, "its table holds no routines");
    if (Table->count > MaxEntries) {
      Refuse(Request, "its table claims " + std::to_string(Table->count) + " routines (at most " +
                          std::to_string(MaxEntries) + ")");
    }
    if (Table->entries == nullptr) Refuse(Request, "its table has no entries (a null pointer)");
    for (std::uint32_t I = 0; I < Table->count; ++I) {
      const skavix_routine_entry& Entry = Table->entries[I];
      const std::string Which =
          "entry " + std::to_string(I + 1) + " of " + std::to_string(Table->count);
      if (Entry.name == nullptr) Refuse(Request, Which + " has no name (a null pointer)");
      // Reads at most 65 bytes, enough to break the limit of 63, so a name without an end is not
      // followed further.
      const std::string Own(Entry.name, strnlen(Entry.name, 65));
      if (!IsRoutineName(Own)) {
        Refuse(Request, Which + ": the name " + QuotedText(Own) +
                            " is not 1 to 63 characters of A-Z, a-z, 0-9 and _");
      }
      if (Entry.function == nullptr) {
        Refuse(Request, Joined(Which, " (", Own, ") has no function (a null pointer)"));
      }
      const std::string Name = Request.Prefix.empty() ? Own : Request.Prefix + "_" + Own;
      // Own has passed the same test, so with a prefix from ParseLoadRequest only the length can
      // fail: a prefix of 31 and a name of 32 make 64.
      if (!IsRoutineName(Name)) {
        Refuse(Request, Joined(Which, ": the name ", Name, " with its prefix is longer than 63"));
      }
      // An empty Owner means that no name is taken outside the loaded libraries; TRoutineHost
      // loads that way.
      if (const std::optional<std::string> Taken = Owner ? Owner(Name) : std::nullopt) {
        Refuse(Request, Joined(Which, ": the name ", Name, " is taken by a ", *Taken,
                               " (give the library a prefix: --load PREFIX=", Request.Path, ")"));
      }
      TLoadedRoutine Routine{Name, Request.Path};
      // The interface's function type and CandidateFunction may differ as types, so the pointer's
      // bytes are copied; the build stops if their sizes differ.
      static_assert(sizeof Routine.Function == sizeof Entry.function);
      std::memcpy(&Routine.Function, &Entry.function, sizeof Routine.Function);
      Routine.Argument = LoadArgument(Request);
      Routine.Entry = I + 1;
      Routine.Entries = Table->count;
      Routine.EntryAddress = reinterpret_cast<std::uintptr_t>(Routine.Function);
      // Routines already holds this library's earlier entries, so a name that occurs twice in one
      // table is refused too.
      RefuseTakenNames(Routines, Request, {Routine});
      Routines.push_back(std::move(Routine));
    }
  }
  return Routines;
}

// Compares Added with Earlier but not its own members with each other, which is why
// LoadRoutineLibraries hands over one routine at a time.
void RefuseTakenNames(const std::vector<TLoadedRoutine>& Earlier, const TLoadRequest& Request,
                      const std::vector<TLoadedRoutine>& Added) {
  for (const TLoadedRoutine& Routine : Added) {
    for (const TLoadedRoutine& Before : Earlier) {
      if (Before.Name != Routine.Name) continue;
      Refuse(Request, Joined("entry ", std::to_string(Routine.Entry), " of ",
                             std::to_string(Routine.Entries), ": the name ", Routine.Name,
                             " is taken by a routine of ", Before.Library,
                             " (give one of them a prefix: --load PREFIX=", Request.Path, ")"));
    }
  }
}
