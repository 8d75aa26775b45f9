// The jobs over the candidates and the operations that show their records.
// A job (Validate All, Benchmark All, Bench Test, Align Check, Test Case)
// steps the selection as a click on the radio group does and hands each
// record to a sink without showing it; the Show... operations put records
// in the report and run the analyses in the edit boxes. The window's
// handlers (session/SkavixCore.h) and the console both run them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "contract/Candidate.h"
#include "records/Records.h"
#include "results/ResultFiles.h"
#include "session/SessionState.h"
#include "validation/ParallelValidation.h"

class TSkavixJobs {
 public:
  explicit TSkavixJobs(TSessionData& Data);

  // Sets the radio group's index; when it changes, runs the selection handler
  // (as the toolkit does for a radio group).
  void SelectIndex(int Index);
  // Makes the candidate of the radio group's index the current one.
  void SelectCurrentCandidate();

  // ---- Jobs ------------------------------------------------------------------------
  // Each job makes its candidates the selection in turn (as a click on the
  // radio group does) and hands every record to Each as soon as it is made,
  // in run order. A job writes no report line, caption or file; it repaints
  // before each candidate is timed, and the benchmark's pass results go to
  // the hidden ResultEdit, as every sub-benchmark's do.
  using TVerdictSink = std::function<void(TValidationRecord)>;
  using TBenchmarkSink = std::function<void(TBenchmarkRecord)>;
  // How a job validates: on Workers threads (1: one candidate after another
  // on this thread, as the buttons do) and whether the reference results of
  // the cases whose arguments never change are worked out once for the job.
  // Every setting gives the same lines, records, texts, boxes, block and
  // generator state as the buttons' serial run.
  struct TValidateOptions {
    int Workers = 1;
    bool KeepReferenceResults = false;
  };
  // Validate All: every candidate, from the last (72) down to the first.
  void ValidateAll(const TValidateOptions& Options, const TVerdictSink& Each);
  // The candidates at Indexes, in that order.
  void ValidateEach(const std::vector<int>& Indexes, const TValidateOptions& Options,
                    const TVerdictSink& Each);
  // Validates Subjects in turn: Select(K), then its record to Each.
  void ValidateSubjects(const std::vector<TValidationSubject>& Subjects,
                        const TValidateOptions& Options, const std::function<void(int)>& Select,
                        const TVerdictSink& Each);
  // Benchmark All: every candidate, from the last down to the first.
  void BenchmarkAll(const TBenchmarkSink& Each);
  // One run of Bench Test: its number (0 for the first) and its records, in
  // run order.
  struct TBenchTestRun {
    int Run = 0;
    std::vector<TBenchmarkRecord> Records;
  };
  // What Bench Test hands out: the start of each run (may be empty), every
  // record as soon as it is made, and each run once its last record is out
  // (may be empty).
  struct TBenchTestSink {
    std::function<void(int Run)> RunStarts;
    TBenchmarkSink Each;
    std::function<void(const TBenchTestRun&)> RunEnds;
  };
  // Bench Test: Benchmark All Runs times in a row.
  static constexpr int BenchTestRuns = 6;
  void BenchTest(const TBenchTestSink& Sink, int Runs = BenchTestRuns);
  // The candidates at Indexes, in that order.
  void BenchmarkEach(const std::vector<int>& Indexes, const TBenchmarkSink& Each);
  // Test Case: the copies of Skavix_MVR_Pas_16 and Skavix_MVR_Pas_18 (4 .. 11).
  void TestCase(const TBenchmarkSink& Each);
  // Align Check: every candidate's align digit, from the first to the last.
  [[nodiscard]] std::vector<TAlignRecord> AlignCheck();
  // The benchmark record of the selected candidate.
  [[nodiscard]] TBenchmarkRecord BenchmarkSelected();
  // The two timed sub-benchmarks on the current candidate: the score of the
  // fastest of ten runs.
  double RunSubBench1();
  double RunSubBench2();

  // ---- Routines outside the registry (the baselines) ------------------------------
  // Runs the validation chain on Function under Name, as the current
  // candidate for the time of the run, and returns its record. The report,
  // the selection and the results files stay as they were.
  [[nodiscard]] TValidationRecord ValidateFunction(const std::string& Name,
                                                   CandidateFunction Function);
  // Times Function under Name as Benchmark does the selected candidate and
  // returns its record, without adding it to the report. KeepsContract false:
  // its timed answers are not held to the reference's.
  [[nodiscard]] TBenchmarkRecord BenchmarkFunction(const std::string& Name,
                                                   CandidateFunction Function,
                                                   bool KeepsContract = true);

  // ---- Showing records (the report, the edit boxes) ------------------------------
  // A verdict's line, then a repaint (none after an error ended the run).
  void ShowVerdict(TValidationRecord Record);
  // A benchmark's line, then a repaint (none for a failure line).
  void ShowBenchmark(TBenchmarkRecord Record);
  // As Benchmark shows its record: the line, the sort, then both analyses.
  void ShowBenchmarkAsButton(TBenchmarkRecord Record);
  // As the runs over several candidates show each: the line, both analyses,
  // then the sort.
  void ShowBenchmarkOfRun(TBenchmarkRecord Record);
  // Align Check's lines; when the whole report then holds a clash, the
  // first clash's group in its edit box, on red.
  void ShowAlignCheck(std::vector<TAlignRecord> Records);
  // Appends the current candidate's benchmark line, or its failure line.
  void BenchmarkCandidate();
  void SortReportByTotal();
  // The analyses in their edit boxes, repainted at every worse pair found.
  void AnalyseRepeatSpread();
  void AnalyseAlignSpread();
  // The report itself, for the front ends that fill it from elsewhere.
  [[nodiscard]] TReport& Report() { return D.ReportLines; }
  // The cases, the trap, the test table.
  [[nodiscard]] TValidation& Validation() { return D.Validator; }

  // ---- Result files ------------------------------------------------------------------
  using TResultBlockKind = ::TResultBlockKind;
  // Appends a block (two header lines, every report line, one empty line) to
  // the results file FileName in the current directory; on any error the
  // file keeps its previous content and the error is passed on.
  // While another program holds the file, the status bar says so after a
  // second and the view hears it once.
  void AppendResultBlock(TResultBlockKind Kind, const std::string& FileName);
  // Writes the report's lines to FileName, replacing its content.
  void SaveReportToFile(const std::string& FileName) const;
  // Before a job that ends with a block: raises at once when FileName is no
  // plain file or cannot be written, so that no work is lost to it.
  void CheckResultFileWritable(const std::string& FileName) const;
  // Whether Validate All and Benchmark All append their blocks to the results files.
  void SetResultFilesEnabled(bool Enabled);
  // Deletes the validation and the benchmark results file where they exist
  // (only plain files: EFileError for a link, FIFO, device or read-only file).
  void DeleteResultFiles() const;

 private:
  void SetEdit(TEditBoxId Id, std::string Text);
  void Repaint();

  TSessionData& D;
};
