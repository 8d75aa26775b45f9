/*
 * Holds the baselines in one constant table and looks them up by name. The processor checks run
 * while the table is built, and an empty reason from them means the routine can run.
 */
#include <algorithm>

#include "baselines/Baselines.h"
#include "sysinfo/QuillmorCPUID.h"

const std::vector<TBaselineEntry>& BaselineTable() {
  // Built once, on the first call, even when several threads arrive together; references and entry
  // pointers handed out stay valid until the program's static objects are destroyed.
  static const std::vector<TBaselineEntry> Table = [] {
    std::string Avx2Missing = Avx2UnavailableReason();
    // Decided before the reason string is moved into the table.
    const CandidateFunction Avx2 = Avx2Missing.empty() ? &Baseline_AVX2 : nullptr;
    std::string Avx512Missing = Avx512UnavailableReason();
    const CandidateFunction Avx512 = Avx512Missing.empty() ? &Baseline_AVX512 : nullptr;
    return std::vector<TBaselineEntry>{
        {"Baseline_strcasestr", "C library strcasestr under the C locale", &Baseline_strcasestr, "",
         false, &Baseline_strcasestr},
        {"Baseline_SSE2", "first and last character filter, 16 positions at once", &Baseline_SSE2,
         "", true, &Baseline_SSE2},
        {"Baseline_AVX2", "first and last character filter, 32 positions at once", Avx2,
         std::move(Avx2Missing), true, &Baseline_AVX2},
        {"Baseline_AVX512", "first and last character filter, 64 positions at once", Avx512,
         std::move(Avx512Missing), true, &Baseline_AVX512},
    };
  }();
  return Table;
}

const TBaselineEntry* FindBaseline(std::string_view Name) {
  const std::vector<TBaselineEntry>& Table = BaselineTable();
  const auto Found = std::ranges::find_if(
      Table, [Name](const TBaselineEntry& Entry) { return Entry.Name == Name; });
  return Found == Table.end() ? nullptr : &*Found;
}
