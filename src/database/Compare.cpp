/*
 * Compares two sets of stored runs by a kind of run that both sides have. With a precise run on
 * each side, StoredPreciseRun rebuilds both from their samples and CompareRuns judges them.
 * Otherwise the latest benchmark runs are compared by their scores, and only the total rows are
 * counted. Both paths fill a TStoredComparison; Samples is set only on the first.
 */
#include "database/Compare.h"

#include <cmath>
#include <map>
#include <set>

#include "measurement/Statistics.h"

TPreciseRun StoredPreciseRun(IDatabase& Database, std::int64_t RunId) {
  TPreciseRun Run;
  // The query reads raw times only, so the verdicts are set to rest on the raw series.
  Run.Context.Verdicts = TVerdictSeries::Raw;
  // Holds positions rather than pointers, because push_back may move the subjects already stored.
  std::map<std::int64_t, std::size_t> Index;
  for (const TSqlRow& R : Database.Query(
           "SELECT s.id, s.name, s.kind, s.align_digit, x.sub_benchmark, x.round_index, x.raw_ns "
           "FROM sample x JOIN subject s ON s.id = x.subject_id WHERE x.run_id = ? ORDER BY s.id, "
           "x.sub_benchmark, x.round_index",
           {RunId})) {
    const std::int64_t Id = AsInt(R[0]);
    auto Found = Index.find(Id);
    if (Found == Index.end()) {
      TSubjectResult Subject;
      Subject.Subject.Name = AsText(R[1]);
      Subject.Subject.Kind = SubjectKindFromName(AsText(R[2])).value_or(TSubjectKind::Candidate);
      const std::string Digit = AsText(R[3]);
      Subject.Subject.AlignDigit = Digit.empty() ? '0' : Digit[0];
      Run.Subjects.push_back(std::move(Subject));
      Found = Index.emplace(Id, Run.Subjects.size() - 1).first;
    }
    TSubjectResult& Subject = Run.Subjects[Found->second];
    const std::int64_t SubBench = AsInt(R[4]);
    // Stored sub-benchmarks 1 and 2 go to slots 0 and 1; a row with another number adds no sample.
    if (SubBench < 1 || SubBench > 2) continue;
    Subject.SubBench.at(static_cast<std::size_t>(SubBench - 1))
        .Raw.SamplesNs.push_back(AsDouble(R[6]));
    // Taken from sub-benchmark 1 alone, so a round with samples for both is listed once.
    if (SubBench == 1) Subject.Rounds.push_back(static_cast<int>(AsInt(R[5])));
  }
  for (TSubjectResult& Subject : Run.Subjects) {
    for (TSubBenchMeasurement& M : Subject.SubBench) {
      M.Raw.KeptNs = M.Raw.SamplesNs;  // the database keeps no slow rounds apart
      M.Raw.Summary = Summarise(M.Raw.SamplesNs, Run.Context.Level);
      // Copied once the summary is set, so the normalised series carries the same samples and
      // summary.
      M.Normalised = M.Raw;
    }
  }
  return Run;
}

namespace {

// The fastest score of every subject and sub-benchmark (0 the total) in a
// benchmark run: Bench Test's repeated lines give the fastest, as the chart shows.
std::map<std::pair<std::string, int>, double> Scores(IDatabase& Database, std::int64_t RunId) {
  std::map<std::pair<std::string, int>, double> Out;
  for (const TSqlRow& R : Database.Query(
           "SELECT s.name, r.sub_benchmark, MIN(r.value) FROM result r JOIN subject s ON s.id = "
           "r.subject_id WHERE r.run_id = ? AND r.metric = 'score' GROUP BY s.name, "
           "r.sub_benchmark",
           {RunId})) {
    Out[{AsText(R[0]), static_cast<int>(AsInt(R[1]))}] = AsDouble(R[2]);
  }
  return Out;
}

}  // namespace

TStoredComparison CompareStoredRuns(IDatabase& Database, const std::vector<TStoredRun>& Base,
                                    const std::vector<TStoredRun>& Head, double ThresholdPercent,
                                    double Alpha) {
  TStoredComparison Out;
  const std::optional<TStoredRun> BasePrecise = LatestOfKind(Base, "precise");
  const std::optional<TStoredRun> HeadPrecise = LatestOfKind(Head, "precise");
  // A precise run on one side is not enough: without both, the benchmark runs are used.
  if (BasePrecise && HeadPrecise) {
    Out.Samples = true;
    Out.Base = BasePrecise;
    Out.Head = HeadPrecise;
    const TRunComparison C =
        CompareRuns(StoredPreciseRun(Database, BasePrecise->Id),
                    StoredPreciseRun(Database, HeadPrecise->Id), ThresholdPercent, Alpha);
    for (const TRunComparisonRow& Row : C.Rows) {
      TStoredComparisonRow R;
      R.Name = Row.Name;
      // Adding 1 to the zero-based number gives back the stored one and leaves 0 for the total.
      R.SubBench = Row.SubBench + 1;
      R.Base = Row.MedianA;
      R.Head = Row.MedianB;
      R.Ratio = Row.Ratio;
      R.Interval = Row.RatioInterval;
      R.PValue = Row.PValue;
      R.Flagged = Row.Flagged;
      R.WithinDrift = Row.WithinDrift;
      R.Undecided = Row.Undecided;
      Out.Rows.push_back(R);
    }
    Out.OnlyInBase = C.OnlyInA;
    Out.OnlyInHead = C.OnlyInB;
    Out.Faster = C.Faster;
    Out.Slower = C.Slower;
    Out.Unchanged = C.Unchanged;
    Out.Undecided = C.Undecided;
    Out.Notes = C.Notes;
    return Out;
  }
  Out.Base = LatestOfKind(Base, "benchmark");
  Out.Head = LatestOfKind(Head, "benchmark");
  if (!Out.Base || !Out.Head) {
    throw EDatabaseError(
        "nothing to compare: the two sides need a precise run each, or a benchmark run each", 2);
  }
  const auto BaseScores = Scores(Database, Out.Base->Id);
  const auto HeadScores = Scores(Database, Out.Head->Id);
  // Shared by both loops: a subject missing on one side for its total and two sub-benchmarks comes
  // up three times but is listed once.
  std::set<std::string> Names;
  for (const auto& [Key, Value] : BaseScores) {
    const auto Found = HeadScores.find(Key);
    if (Found == HeadScores.end()) {
      if (Names.insert(Key.first).second) Out.OnlyInBase.push_back(Key.first);
      continue;
    }
    TStoredComparisonRow R;
    R.Name = Key.first;
    R.SubBench = Key.second;
    R.Base = Value;
    R.Head = Found->second;
    // A base of 200 and a head of 190 give 0.95. A base of 0 cannot be divided by and gives 1.0,
    // which reads as no change.
    R.Ratio = Value > 0.0 ? R.Head / Value : 1.0;
    Out.Rows.push_back(R);
  }
  for (const auto& [Key, Value] : HeadScores) {
    if (!BaseScores.contains(Key) && Names.insert(Key.first).second) {
      Out.OnlyInHead.push_back(Key.first);
    }
  }
  // Without an interval nothing is flagged; the totals say which side is faster.
  for (const TStoredComparisonRow& R : Out.Rows) {
    // Rows of single sub-benchmarks are skipped, so that a subject counts once.
    if (R.SubBench != 0) continue;
    // A lower score is faster: with a threshold of 2, a ratio of 0.95 is 5 percent off and counts
    // as faster, while 1.01 is unchanged.
    if (std::fabs(R.Ratio - 1.0) * 100.0 <= ThresholdPercent) {
      ++Out.Unchanged;
    } else if (R.Ratio < 1.0) {
      ++Out.Faster;
    } else {
      ++Out.Slower;
    }
  }
  return Out;
}
