/*
 * Gathers the precise medians into one series per machine and subject, and finds where such a
 * series moves to a new level and stays there. StoredHistory numbers the builds of a machine by
 * first appearance, keeps the latest run of each and fills in its figures. HistoryChanges takes a
 * series, separates the two sub-benchmarks, skips builds without a figure and passes the rest to
 * ChangePoints, whose positions it maps back to points. The search itself lives in TSearch and
 * compares logarithms, so that slowdowns and speedups are treated alike.
 */
#include "database/History.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "database/Catalogue.h"
#include "measurement/Statistics.h"

std::vector<THistorySeries> StoredHistory(IDatabase& Database, const THistoryChoice& Choice) {
  // The precise runs in the order they were made, and per machine the
  // builds in the order of their first run there.
  std::vector<TStoredRun> Runs = StoredRuns(Database, Choice.MachineTag);
  std::erase_if(Runs, [](const TStoredRun& Run) { return Run.Kind != "precise"; });
  std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> BuildPlace;  // machine, build
  // Points into Runs, which must not be changed from here on.
  std::map<std::pair<std::int64_t, std::int64_t>, const TStoredRun*> LatestOfBuild;
  std::map<std::int64_t, std::size_t> BuildsOnMachine;
  for (const TStoredRun& Run : Runs) {
    const std::pair Key{Run.MachineId, Run.BuildId};
    // Only a build new to the machine is inserted and raises the counter. Runs of builds A, B, A
    // give A place 0 and B place 1; the third run changes neither.
    if (BuildPlace.try_emplace(Key, BuildsOnMachine[Run.MachineId]).second) {
      ++BuildsOnMachine[Run.MachineId];
    }
    LatestOfBuild[Key] = &Run;  // later runs come later
  }
  std::map<std::int64_t, const TStoredRun*> Chosen;  // by run id
  for (const auto& [Key, Run] : LatestOfBuild) Chosen.emplace(Run->Id, Run);

  std::string Sql =
      "SELECT r.run_id, s.name, s.kind, r.sub_benchmark, r.value, r.interval_low, "
      "r.interval_high FROM result r JOIN subject s ON s.id = r.subject_id JOIN run u ON u.id = "
      "r.run_id WHERE u.kind = 'precise' AND r.metric = 'median_ns'";
  TSqlParams Params;
  if (Choice.Subject) {
    Sql += " AND s.name = ?";
    Params.emplace_back(*Choice.Subject);
  }
  std::map<std::tuple<std::string, std::string>, THistorySeries> Series;  // tag, subject
  std::map<std::tuple<std::string, std::string>, std::map<std::size_t, THistoryPoint>> Points;
  for (const TSqlRow& R : Database.Query(Sql, Params)) {
    const auto Found = Chosen.find(AsInt(R[0]));
    const std::int64_t SubBench = AsInt(R[3]);
    // The statement restricts neither the machine nor the run to the latest of its build, so such
    // rows are dropped here. SubBench must be 1 or 2 to fit the two slots of a point, and a NULL
    // value would otherwise read as 0 ns.
    if (Found == Chosen.end() || SubBench < 1 || SubBench > 2 || IsNull(R[4])) continue;
    const TStoredRun& Run = *Found->second;
    const std::tuple Key{Run.MachineTag, AsText(R[1])};
    THistorySeries& S = Series[Key];
    S.MachineId = Run.MachineId;
    S.MachineTag = Run.MachineTag;
    S.Subject = AsText(R[1]);
    S.Kind = AsText(R[2]);
    // Keyed by the build's place, so the rows of both sub-benchmarks meet in one point and the map
    // puts the points in build order.
    THistoryPoint& P = Points[Key][BuildPlace.at({Run.MachineId, Run.BuildId})];
    P.RunId = Run.Id;
    P.BuildId = Run.BuildId;
    P.Build = BuildName(Run);
    P.DateText = IsoDateOf(Run);
    P.SubBench.at(static_cast<std::size_t>(SubBench - 1)) =
        THistoryFigure{AsDouble(R[4]), AsOptionalDouble(R[5]), AsOptionalDouble(R[6])};
  }
  std::vector<THistorySeries> Out;
  Out.reserve(Series.size());
  for (auto& [Key, S] : Series) {
    // A build without this subject leaves no point, so an index into S.Points is not a build's
    // place on the machine.
    for (auto& [Place, Point] : Points[Key]) S.Points.push_back(std::move(Point));
    Out.push_back(std::move(S));
  }
  return Out;
}

namespace {

// Works on a copy of the half-open range [From, To), which callers keep non-empty.
double MedianOf(const std::vector<double>& Values, std::size_t From, std::size_t To) {
  return Median(std::vector<double>(Values.begin() + static_cast<std::ptrdiff_t>(From),
                                    Values.begin() + static_cast<std::ptrdiff_t>(To)));
}

// The absolute deviation of Logs[From, To) around their median.
double Deviation(const std::vector<double>& Logs, std::size_t From, std::size_t To) {
  const double Centre = MedianOf(Logs, From, To);
  double Sum = 0.0;
  for (std::size_t I = From; I < To; ++I) Sum += std::fabs(Logs[I] - Centre);
  return Sum;
}

// The state of one search. Found rises, and its last entry limits how far back the next comparison
// may look.
struct TSearch {
  const std::vector<TSeriesValue>& Values;
  std::vector<double> Logs;
  // In ns, unlike Logs, so these are compared only with one another.
  std::vector<double> Lows, Highs;  // empty unless every value has its interval
  double Threshold = 0.0;           // as a factor above 1
  std::vector<std::size_t> Found;

  // Whether a cut before At holds as a change of [From, To).
  [[nodiscard]] bool Holds(std::size_t From, std::size_t At, std::size_t To) const {
    const double Before = std::exp(MedianOf(Logs, From, At));
    const double After = std::exp(MedianOf(Logs, At, To));
    const double Ratio = After / Before;
    // A threshold of 2% gives 1.02, so ratios from about 0.980 to 1.02 are no change.
    if (Ratio <= Threshold && Ratio >= 1.0 / Threshold) return false;
    const bool Slower = Ratio > 1.0;
    if (!Lows.empty()) {
      // The edges that face each other are compared. For a slowdown, typical upper ends of 101
      // before and lower ends of 103 after are clear of each other; lower ends of 101 or less are
      // not.
      const double AfterEdge = Slower ? MedianOf(Lows, At, To) : MedianOf(Highs, At, To);
      const double BeforeEdge = Slower ? MedianOf(Highs, From, At) : MedianOf(Lows, From, At);
      if (Slower ? AfterEdge <= BeforeEdge : AfterEdge >= BeforeEdge) return false;
    }
    // The midpoint in logarithms is the geometric mean: between 100 and 121 ns it lies at 110.
    const double Middle = 0.5 * (std::log(Before) + std::log(After));
    std::size_t OwnSideBefore = 0;
    std::size_t OwnSideAfter = 0;
    for (std::size_t I = From; I < At; ++I) OwnSideBefore += (Logs[I] < Middle) == Slower ? 1 : 0;
    for (std::size_t I = At; I < To; ++I) OwnSideAfter += (Logs[I] > Middle) == Slower ? 1 : 0;
    // With ten builds on a side seven must agree; with three, 0.7 asks for 2.1, so all three must.
    return static_cast<double>(OwnSideBefore) >= ChangeAgreement * static_cast<double>(At - From) &&
           static_cast<double>(OwnSideAfter) >= ChangeAgreement * static_cast<double>(To - At);
  }

  // The changes: every point where the ChangeWindowBuilds builds before
  // it and after it hold as a change, and of each run of such points the
  // one that leaves the least deviation around the medians of either side.
  void Search() {
    const std::size_t N = Logs.size();
    std::size_t At = ChangeMinBuilds;
    // Both sides need ChangeMinBuilds values, so fewer than six values never enter the loop and N
    // - ChangeMinBuilds below cannot wrap.
    while (At + ChangeMinBuilds <= N) {
      const auto Window = [N](std::size_t K) {
        // Clamped to the series: of 20 values, a cut at 4 sees [0, 14) and one at 15 sees [5, 20).
        return std::pair{K > ChangeWindowBuilds ? K - ChangeWindowBuilds : 0,
                         std::min(N, K + ChangeWindowBuilds)};
      };
      const auto Holding = [&](std::size_t K) {
        // Looking back past the previous change would mix two levels into the "before" side.
        const std::size_t From = std::max(Window(K).first, Found.empty() ? 0 : Found.back());
        return K - From >= ChangeMinBuilds && Holds(From, K, Window(K).second);
      };
      if (!Holding(At)) {
        ++At;
        continue;
      }
      // The best of the points that hold within a window's reach.
      const std::size_t Last = std::min(N - ChangeMinBuilds, At + ChangeWindowBuilds);
      // One range for all candidates, or their costs could not be compared. With N = 30 and At =
      // 12, From is 2, Last is 22 and To is 30.
      const std::size_t From = std::max(Window(At).first, Found.empty() ? 0 : Found.back());
      const std::size_t To = Window(Last).second;
      std::size_t Best = At;
      double BestCost = HUGE_VAL;
      for (std::size_t K = At; K <= Last; ++K) {
        if (K != At && !Holding(K)) continue;
        const double Cost = Deviation(Logs, From, K) + Deviation(Logs, K, To);
        // On equal costs the earlier point stays.
        if (Cost < BestCost) {
          BestCost = Cost;
          Best = K;
        }
      }
      Found.push_back(Best);
      // Leaves ChangeMinBuilds values between two changes and keeps the loop moving forward.
      At = Best + ChangeMinBuilds;
    }
  }
};

}  // namespace

std::vector<std::size_t> ChangePoints(const std::vector<TSeriesValue>& Values,
                                      double ThresholdPercent) {
  TSearch Search{Values, {}, {}, {}, 1.0 + ThresholdPercent / 100.0, {}};
  bool Intervals = true;
  for (const TSeriesValue& V : Values) {
    // The logarithm needs a positive number; one zero, negative or NaN median means no changes are
    // sought in the series.
    if (!(V.Median > 0.0)) return {};
    Search.Logs.push_back(std::log(V.Median));
    // One missing interval leaves Lows and Highs empty, which turns the interval test off for the
    // whole series.
    Intervals = Intervals && V.Low && V.High;
  }
  if (Intervals) {
    for (const TSeriesValue& V : Values) {
      Search.Lows.push_back(*V.Low);
      Search.Highs.push_back(*V.High);
    }
  }
  Search.Search();
  return Search.Found;
}

std::vector<THistoryChange> HistoryChanges(const THistorySeries& Series, double ThresholdPercent) {
  std::vector<THistoryChange> Out;
  for (int B = 0; B < 2; ++B) {
    // If point 1 lacks the figure, Index starts 0, 2, 3, 4, so a cut at 3 means point 4.
    std::vector<std::size_t> Index;  // of the points with this sub-benchmark's figure
    std::vector<TSeriesValue> Values;
    std::vector<double> Medians;
    for (std::size_t I = 0; I < Series.Points.size(); ++I) {
      const auto& Figure = Series.Points[I].SubBench.at(static_cast<std::size_t>(B));
      if (!Figure) continue;
      Index.push_back(I);
      Values.push_back({Figure->MedianNs, Figure->LowNs, Figure->HighNs});
      Medians.push_back(Figure->MedianNs);
    }
    std::vector<std::size_t> Cuts = ChangePoints(Values, ThresholdPercent);
    for (std::size_t C = 0; C < Cuts.size(); ++C) {
      // The medians reported cover whole stretches between changes, not the search's windows. Cuts
      // at 5 and 12 of 20 values compare [0, 5) with [5, 12), then [5, 12) with [12, 20), so a
      // ratio here can differ from the one tested in Holds.
      const std::size_t From = C == 0 ? 0 : Cuts[C - 1];
      const std::size_t To = C + 1 < Cuts.size() ? Cuts[C + 1] : Values.size();
      THistoryChange Change;
      Change.MachineTag = Series.MachineTag;
      Change.Subject = Series.Subject;
      Change.SubBench = B + 1;
      Change.Index = Index[Cuts[C]];
      Change.First = Series.Points[Change.Index];
      Change.BeforeNs = MedianOf(Medians, From, Cuts[C]);
      Change.AfterNs = MedianOf(Medians, Cuts[C], To);
      Change.BuildsBefore = Cuts[C] - From;
      Change.BuildsAfter = To - Cuts[C];
      Out.push_back(std::move(Change));
    }
  }
  return Out;
}
