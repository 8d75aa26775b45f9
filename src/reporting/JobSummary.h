// What a console job tells its user at the end: the two spread analyses of
// a benchmark job as the window's boxes show them, and the closing summary
// (how many passed and failed, the time taken, which results file got a
// block or why none did).
#pragma once

#include <optional>
#include <string>

#include "session/SkavixCore.h"

// The worst pair one analysis found.
struct TSpreadFinding {
  std::string FirstName;
  std::string SecondName;
  std::string FirstValue;  // the value texts (a total's first five characters)
  std::string SecondValue;
  std::string PercentText;  // one decimal, the user's separator
  double Percent = 0.0;
  std::string Verdict;  // "green", "yellow", "red"; empty where the window grades none
};

struct TSpreadAnalyses {
  std::optional<TSpreadFinding> Repeat;  // two lines of one candidate
  std::optional<TSpreadFinding> Align;   // two copies of one algorithm
};

// The analyses' results as the core left them after the job's last benchmark.
TSpreadAnalyses ReadSpreadAnalyses(const TSkavixCore& Core);

// The analyses as lines for the console ("largest repeat spread: ...").
std::string SpreadAnalysesText(const TSpreadAnalyses& Analyses);

struct TJobSummary {
  std::string Job;  // "validate", "benchmark", ...
  int Candidates = 0;
  int Loaded = 0;  // routines loaded with --load, beside the candidates
  int Failed = 0;  // of both
  double Seconds = 0.0;
  bool Benchmark = false;       // "with scores" instead of "passed"
  std::string ResultsFile;      // the file that got a block, when one did
  int Blocks = 1;               // how many it got (one per Benchmark All of a repeated run)
  std::string NoResultsReason;  // else why none was written
  // Align Check: what it found (the algorithm whose copies share an align
  // digit, empty for none); unset for every other job.
  std::optional<std::string> AlignClash;
};

// "validate: 73 candidates, 71 passed, 2 failed, in 4:02 (242.3 s)" and the
// results file line.
std::string JobSummaryText(const TJobSummary& Summary);
