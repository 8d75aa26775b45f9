// A fresh temporary folder made the current directory for one test, left and
// removed again at its end.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// The current directory belongs to the whole process, so nested objects must end in the reverse
// order of their making.
class TScopedWorkingDirectory {
 public:
  TScopedWorkingDirectory() : Previous(std::filesystem::current_path()) {
    std::string Pattern = (std::filesystem::temp_directory_path() / "skavix-test-XXXXXX").string();
    // mkdtemp writes the unique name over the six X characters in place, hence the modifiable
    // string.
    if (mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Folder = Pattern;
    std::filesystem::current_path(Folder);
  }
  TScopedWorkingDirectory(const TScopedWorkingDirectory&) = delete;
  TScopedWorkingDirectory& operator=(const TScopedWorkingDirectory&) = delete;
  ~TScopedWorkingDirectory() {
    std::error_code Ignored;
    // Leave the folder before removing it, so that the process does not stay in a deleted
    // directory. The error_code overloads keep a file system error from being thrown out of the
    // destructor, which would end the program.
    std::filesystem::current_path(Previous, Ignored);
    std::filesystem::remove_all(Folder, Ignored);
  }
  [[nodiscard]] const std::filesystem::path& Path() const { return Folder; }

 private:
  std::filesystem::path Previous;
  std::filesystem::path Folder;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadFileBytes(const std::string& FileName) {
  std::ifstream File(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& FileName, const std::string& Bytes) {
  std::ofstream(FileName, std::ios::binary) << Bytes;
}
