/*
 * Writes finished alignment sweeps as console text, CSV or JSON. The console text gives each
 * algorithm a block with its run context, one table and verdict per sub-benchmark and the places
 * of its copies, and ends with a summary over all algorithms. The CSV flattens the same points and
 * copies into one row per measurement, and JSON is handed to SweepDocumentText with the context of
 * this run. The curves, ranks and significance arrive already computed; the code here only selects
 * and formats them.
 */
#include "reporting/SweepReport.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "comparison/SweepComparison.h"
#include "reporting/ConsoleTable.h"
#include "reporting/ReportExport.h"
#include "results/SweepFile.h"

namespace {

// The precision is passed at run time through the star in the format. snprintf never writes past
// the 64 bytes, so a longer number would be cut to 63 characters.
std::string Fixed(double Value, int Decimals) {
  std::array<char, 64> Text{};
  std::snprintf(Text.data(), Text.size(), "%.*f", Decimals, Value);
  return Text.data();
}

// Three significant digits keep small p-values readable where fixed decimals would show zero:
// 0.01234 gives 0.0123 and 0.00001234 gives 1.23e-05.
std::string General(double Value) {
  std::array<char, 64> Text{};
  std::snprintf(Text.data(), Text.size(), "%.3g", Value);
  return Text.data();
}

std::string MedianText(const TSampleSummary& Summary) {
  return Fixed(Summary.Median, 2) + " [" + Fixed(Summary.MedianInterval.Low, 2) + ", " +
         Fixed(Summary.MedianInterval.High, 2) + "]";
}

// A loop head's offset, "-" where it is unknown.
std::string LoopHeadText(const std::optional<int>& LoopHead) {
  return LoopHead ? std::to_string(*LoopHead) : "-";
}

std::string CurveVerdict(const TSweepCurve& Curve) {
  // A negative Fastest marks a curve without points and must be caught before it is used as an
  // index. From here on Slowest is taken to be valid whenever Fastest is.
  if (Curve.Fastest < 0) return "no points";
  const TSweepPoint& Fast = Curve.Points[static_cast<std::size_t>(Curve.Fastest)];
  const TSweepPoint& Slow = Curve.Points[static_cast<std::size_t>(Curve.Slowest)];
  return "fastest " + std::to_string(Fast.Offset) + " (" + Fixed(Fast.Summary.Median, 2) +
         " ns), slowest " + std::to_string(Slow.Offset) + " (" + Fixed(Slow.Summary.Median, 2) +
         " ns): ratio " + Fixed(Curve.Ratio, 4) + " [" + Fixed(Curve.RatioInterval.Low, 4) + ", " +
         Fixed(Curve.RatioInterval.High, 4) + "], p = " + General(Curve.PValue) + ", " +
         (Curve.Significant ? "significant" : "not significant");
}

void WriteConsole(std::ostringstream& Out, const TSweepResult& Sweep) {
  const TPreciseContext& C = Sweep.Run.Context;
  Out << Sweep.Algorithm << ": " << Sweep.Curves[0].Points.size() << " entry offsets modulo 64, "
      << C.Rounds << " rounds, " << Fixed(C.ElapsedSeconds, 1) << " s, load "
      << Fixed(C.LoadAverageStart[0], 2) << " -> " << Fixed(C.LoadAverageEnd[0], 2) << ", "
      << C.StopReason << ", address randomisation " << C.AddressRandomisation << '\n';
  if (!C.NoiseVerdict.empty()) Out << "  " << C.NoiseVerdict << '\n';
  // Rounded rather than truncated, because the product may fall just below the whole number: 0.29
  // * 100.0 is slightly under 29 in binary floating point and a plain cast would print 28.
  const long Percent = std::lround(C.Level * 100.0);
  for (std::size_t B = 0; B < 2; ++B) {
    const TSweepCurve& Curve = Sweep.Curves[B];
    Out << SubBenchNames[B] << ", ns per call (offset, loop head offset, median [" << Percent
        << "% interval], rank):\n";
    for (const TSweepPoint& Point : Curve.Points) {
      // The fixed widths keep the columns aligned: offsets and loop heads are right-aligned in 2
      // characters, and a median with its interval, such as "12.35 [12.30, 12.41]", is padded to
      // 28 before the rank.
      Out << "  " << PadLeft(std::to_string(Point.Offset), 2) << "  "
          << PadLeft(LoopHeadText(Point.LoopHead), 2) << "  "
          << PadRight(MedianText(Point.Summary), 28) << ' ' << Point.Rank << '\n';
    }
    Out << "  " << CurveVerdict(Curve) << '\n';
  }
  // The copies come last in an algorithm's block, so returning here leaves out nothing but their
  // heading and rows.
  if (Sweep.Copies.empty()) return;
  Out << "Copies among the candidates (offset and loop head offset modulo 64; rank of that "
         "offset in SubBench1, SubBench2; own median where timed):\n";
  for (const TSweepCopyPlace& Copy : Sweep.Copies) {
    Out << "  " << PadRight(Copy.Name, 22) << " align " << Copy.AlignDigit << "  offset "
        << PadRight(std::to_string(Copy.Offset), 2) << "  loop head "
        << PadRight(LoopHeadText(Copy.LoopHead), 2) << "  rank " << Copy.Rank[0] << ", "
        << Copy.Rank[1];
    for (std::size_t B = 0; B < 2; ++B) {
      // Measured is empty where the copy was not timed in this sub-benchmark. Its rank is still
      // printed above, since that belongs to the offset and not to the copy's own timing.
      if (!Copy.Measured[B]) continue;
      Out << (B == 0 ? "  own " : "; ") << MedianText(*Copy.Measured[B])
          << (Copy.AgreesWithSweep[B] ? " agrees" : " differs");
    }
    Out << '\n';
  }
}

void WriteSummary(std::ostringstream& Out, const std::vector<TSweepResult>& Sweeps) {
  Out << "Summary: slowest / fastest offset in SubBench1, SubBench2 (* significant); "
         "insensitive: both at most "
      << Fixed(InsensitiveMargin * 100.0, 0) << "% apart within their intervals\n";
  for (const TSweepResult& Sweep : Sweeps) {
    Out << "  " << PadRight(Sweep.Algorithm, 20);
    for (const TSweepCurve& Curve : Sweep.Curves) {
      // The blank takes the place of the star, so the columns line up whether or not a curve is
      // significant, as in "1.234*" and "1.234 ".
      Out << "  " << Fixed(Curve.Ratio, 3) << (Curve.Significant ? '*' : ' ');
    }
    Out << "  " << SweepVerdictName(Sweep.Verdict) << '\n';
  }
}

// Sweep points and candidate copies share this one row layout, told apart by Kind. An unknown loop
// head and a rank of zero or less become empty fields, so no placeholder can be read as a number.
// Times have three decimals here, against two on the console.
void WriteCsvRow(std::ostringstream& Out, const std::string& Algorithm, const char* Kind,
                 const std::string& Name, char Digit, int Offset,
                 const std::optional<int>& LoopHead, std::size_t SubBench,
                 const TSampleSummary& Summary, int Rank) {
  Out << CsvField(Algorithm) << ',' << Kind << ',' << CsvField(Name) << ',' << Digit << ','
      << Offset << ',' << (LoopHead ? std::to_string(*LoopHead) : "") << ','
      << SubBenchNames[SubBench] << ',' << Summary.Count << ',' << Fixed(Summary.Median, 3) << ','
      << Fixed(Summary.MedianInterval.Low, 3) << ',' << Fixed(Summary.MedianInterval.High, 3) << ','
      << (Rank > 0 ? std::to_string(Rank) : "") << '\n';
}

void WriteCsv(std::ostringstream& Out, const std::vector<TSweepResult>& Sweeps) {
  Out << "algorithm,kind,name,align_digit,entry_offset_mod64,loop_head_offset_mod64,"
         "sub_benchmark,samples_count,"
         "median_ns,ci_low_ns,ci_high_ns,rank\n";
  for (const TSweepResult& Sweep : Sweeps) {
    for (std::size_t B = 0; B < 2; ++B) {
      for (const TSweepPoint& Point : Sweep.Curves[B].Points) {
        // The align digit is the offset modulo 16 in hexadecimal: offset 60 gives 12, so 'C', and
        // offset 20 gives '4'. The offset must not be negative, or the index would fall before the
        // string.
        const char Digit = "0123456789ABCDEF"[Point.Offset % 16];
        WriteCsvRow(Out, Sweep.Algorithm, "sweep", Point.Name, Digit, Point.Offset, Point.LoopHead,
                    B, Point.Summary, Point.Rank);
      }
      // Copies follow the sweep points of the same sub-benchmark, and one not timed there gets no
      // row. The rank written is that of the copy's offset in the sweep, next to the copy's own
      // median.
      for (const TSweepCopyPlace& Copy : Sweep.Copies) {
        if (!Copy.Measured[B]) continue;
        WriteCsvRow(Out, Sweep.Algorithm, "candidate", Copy.Name, Copy.AlignDigit, Copy.Offset,
                    Copy.LoopHead, B, *Copy.Measured[B], Copy.Rank[B]);
      }
    }
  }
}

}  // namespace

namespace {

// The blank line after each block separates the algorithms and also sets off the summary. Wrapping
// is applied once to the finished text, and a width of zero leaves the lines whole.
std::string ConsoleText(const std::vector<TSweepResult>& Sweeps) {
  std::ostringstream Out;
  for (const TSweepResult& Sweep : Sweeps) {
    WriteConsole(Out, Sweep);
    Out << '\n';
  }
  WriteSummary(Out, Sweeps);
  // At a terminal a line too long for it continues, indented, on the next.
  if (ConsoleWidth() > 0) return FitProse(Out.str(), ConsoleWidth(), 4);
  return Out.str();
}

std::string CsvText(const std::vector<TSweepResult>& Sweeps) {
  std::ostringstream Out;
  WriteCsv(Out, Sweeps);
  return Out.str();
}

std::string JsonText(const std::vector<TSweepResult>& Sweeps) {
  return SweepDocumentText(Sweeps, ThisRunContext());
}

}  // namespace

// Built once on the first call and kept for the life of the program, so callers may hold the
// reference. The order is console, CSV, JSON, with the fourth place left null.
const TReporter<std::vector<TSweepResult>>& SweepReporter() {
  static const TReporter<std::vector<TSweepResult>> Reporter(
      {&ConsoleText, &CsvText, &JsonText, nullptr});
  return Reporter;
}

std::string FormatSweeps(const std::vector<TSweepResult>& Sweeps, TOutputFormat Format) {
  return SweepReporter().Write(Sweeps, Format);
}
