// The report: the ordered, tab-separated lines the main window shows, each
// with the record it was made from (none for a line put there as text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/Records.h"

class TReport;

// The benchmark records behind the report's lines, in line order.
std::vector<TBenchmarkRecord> BenchmarkRecordsOf(const TReport& Report);

// The fields of a report line, split at its TAB characters.
std::vector<std::string> SplitFields(const std::string& Line);

class TReport {
 public:
  [[nodiscard]] const std::vector<std::string>& Lines() const { return Items; }
  // The record behind each line, in line order.
  [[nodiscard]] const std::vector<std::optional<TResultRecord>>& Records() const {
    return LineRecords;
  }
  [[nodiscard]] int Count() const { return static_cast<int>(Items.size()); }
  [[nodiscard]] const std::string& Line(int Index) const {
    return Items.at(static_cast<std::size_t>(Index));
  }
  void Add(std::string Line) {
    Items.push_back(std::move(Line));
    LineRecords.emplace_back();
    ++Revision;
  }
  // Adds the record's line.
  void Add(TResultRecord Record) {
    Items.push_back(ReportLine(Record));
    LineRecords.emplace_back(std::move(Record));
    ++Revision;
  }
  void Clear() {
    Items.clear();
    LineRecords.clear();
    ++Revision;
  }
  void Exchange(int I, int J) {
    std::swap(Items.at(static_cast<std::size_t>(I)), Items.at(static_cast<std::size_t>(J)));
    std::swap(LineRecords.at(static_cast<std::size_t>(I)),
              LineRecords.at(static_cast<std::size_t>(J)));
    ++Revision;
  }
  // Puts the caret at the start of the text and scrolls it into view.
  void CaretToStart() { ++CaretRequests; }

  // Change counters the window compares to know what to redraw.
  [[nodiscard]] std::uint64_t RevisionCount() const { return Revision; }
  [[nodiscard]] std::uint64_t CaretRequestCount() const { return CaretRequests; }

 private:
  std::vector<std::string> Items;
  std::vector<std::optional<TResultRecord>> LineRecords;
  std::uint64_t Revision = 0;
  std::uint64_t CaretRequests = 0;
};
