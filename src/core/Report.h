// The report: the ordered, tab-separated lines the main window shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The fields of a report line, split at its TAB characters.
std::vector<std::string> SplitFields(const std::string& Line);

class TReport {
 public:
  [[nodiscard]] const std::vector<std::string>& Lines() const { return Items; }
  [[nodiscard]] int Count() const { return static_cast<int>(Items.size()); }
  [[nodiscard]] const std::string& Line(int Index) const {
    return Items.at(static_cast<std::size_t>(Index));
  }
  void Add(std::string Line) {
    Items.push_back(std::move(Line));
    ++Revision;
  }
  void Clear() {
    Items.clear();
    ++Revision;
  }
  void Exchange(int I, int J) {
    std::swap(Items.at(static_cast<std::size_t>(I)), Items.at(static_cast<std::size_t>(J)));
    ++Revision;
  }
  // Puts the caret at the start of the text and scrolls it into view.
  void CaretToStart() { ++CaretRequests; }

  // Change counters the window compares to know what to redraw.
  [[nodiscard]] std::uint64_t RevisionCount() const { return Revision; }
  [[nodiscard]] std::uint64_t CaretRequestCount() const { return CaretRequests; }

 private:
  std::vector<std::string> Items;
  std::uint64_t Revision = 0;
  std::uint64_t CaretRequests = 0;
};
