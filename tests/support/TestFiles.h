// Files and folders for tests: fresh temporary folders and whole-file reads
// and writes.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TTempDir {
 public:
  TTempDir() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "skavix-test-XXXXXX").string();
    if (mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Folder = Pattern;
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  ~TTempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }
  [[nodiscard]] std::string Path() const { return Folder.string(); }

 private:
  std::filesystem::path Folder;
};

// A fresh temporary folder made the current directory for one test, left and
// removed again at its end.
class TScopedWorkingDirectory {
 public:
  TScopedWorkingDirectory() : Previous(std::filesystem::current_path()) {
    std::filesystem::current_path(Folder.Path());
  }
  TScopedWorkingDirectory(const TScopedWorkingDirectory&) = delete;
  TScopedWorkingDirectory& operator=(const TScopedWorkingDirectory&) = delete;
  ~TScopedWorkingDirectory() {
    std::error_code Ignored;
    std::filesystem::current_path(Previous, Ignored);
  }
  [[nodiscard]] std::filesystem::path Path() const { return Folder.Path(); }

 private:
  std::filesystem::path Previous;
  TTempDir Folder;
};

inline std::string ReadFileBytes(const std::string& FileName) {
  std::ifstream File(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& FileName, const std::string& Bytes) {
  std::ofstream(FileName, std::ios::binary) << Bytes;
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
    Names.push_back(Entry.path().filename().string());
  }
  std::sort(Names.begin(), Names.end());
  return Names;
}
