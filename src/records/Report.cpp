/*
 * Splits report lines into fields and collects a report's benchmark records as copies.
 */
#include "records/Report.h"

std::vector<std::string> SplitFields(const std::string& Line) {
  std::vector<std::string> Fields;
  std::string::size_type Start = 0;
  while (true) {
    const std::string::size_type Tab = Line.find('\t', Start);
    // Without a further TAB, Tab is npos and the huge count makes substr take the rest; an empty
    // line gives one empty field.
    Fields.push_back(Line.substr(Start, Tab - Start));
    if (Tab == std::string::npos) return Fields;
    Start = Tab + 1;
  }
}

std::vector<TBenchmarkRecord> BenchmarkRecordsOf(const TReport& Report) {
  std::vector<TBenchmarkRecord> Records;
  for (const std::optional<TResultRecord>& Record : Report.Records()) {
    if (Record && std::holds_alternative<TBenchmarkRecord>(*Record)) {
      Records.push_back(std::get<TBenchmarkRecord>(*Record));
    }
  }
  return Records;
}
