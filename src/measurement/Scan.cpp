/*
 * Times a list of subjects over a grid of string lengths, match places and letter cases, and finds
 * the fastest at each point. RunScan turns the grid into seeded points, builds a workload for
 * each, drops subjects that answer it wrongly, and hands the rest to RunPrecise. ScanFigure then
 * joins the two sub-benchmarks of each subject into one figure, and FindWinner compares these
 * figures. Points are measured one after another, each with a share of the time still left, and
 * the growing result is passed to AfterPoint.
 */
#include "measurement/Scan.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "candidates/Candidates.h"
#include "measurement/PreciseAnalysis.h"
#include "platform/AccessFaultGuard.h"
#include "platform/RunConditions.h"
#include "records/JobInterrupted.h"

namespace {

// Both name tables are indexed by the enumerator's value, so their order must follow the
// enumerators'.
constexpr std::array<const char*, 4> PlaceNames = {"none", "start", "middle", "end"};
constexpr std::array<const char*, 3> CaseNames = {"same", "other", "mixed"};

char Letter(TSplitMix64& Random, bool Upper) {
  const char Base = Upper ? 'A' : 'a';
  return static_cast<char>(Base + static_cast<int>(Random.Below(26)));
}

char Flipped(char C) {
  // Bit 0x20 is the difference between the two cases of an ASCII letter ('a' 0x61, 'A' 0x41); for
  // other characters the result is not a change of case.
  return static_cast<char>(C ^ 0x20);
}

// One case of the point: S and SubStr as the point says.
void AddCase(TWorkload& Workload, const TScanPoint& Point, TSplitMix64& Random) {
  std::string SubStr(static_cast<std::size_t>(Point.SubStrLength), 'a');
  for (char& C : SubStr) C = Letter(Random, false);
  std::string S(static_cast<std::size_t>(Point.SLength), 'a');
  // About one letter in six is upper case.
  for (char& C : S) C = Letter(Random, Random.Below(6) == 0);
  // Not negative as long as SubStr is no longer than S, which ScanPoints sees to for its points.
  const int Room = Point.SLength - Point.SubStrLength;
  // With S of 64 and SubStr of 16, Room is 48 and the match starts at 0, 24 or 48; -1 means no
  // match is planted.
  const int At = Point.Place == TMatchPlace::Start    ? 0
                 : Point.Place == TMatchPlace::Middle ? Room / 2
                 : Point.Place == TMatchPlace::End    ? Room
                                                      : -1;
  if (At >= 0) {
    for (int K = 0; K < Point.SubStrLength; ++K) {
      const char C = SubStr[static_cast<std::size_t>(K)];
      // A mixed match draws once per letter, so about half of its letters change case; the other
      // kinds draw nothing here.
      const bool Swap = Point.Case == TMatchCase::Other ||
                        (Point.Case == TMatchCase::Mixed && Random.Below(2) == 0);
      S[static_cast<std::size_t>(At) + static_cast<std::size_t>(K)] = Swap ? Flipped(C) : C;
    }
  }
  // An earlier match by chance (or any, where there is to be none) loses its
  // first letter to a character SubStr does not hold.
  for (;;) {
    const TString Sub(SubStr);
    const TString Str(S);
    const std::int32_t Found = Skavix_Ref_a(Sub.Value(), Str.Value(), 1);
    // The reference's positions count from 1, hence At + 1. Without a planted match At + 1 is 0,
    // so only a string with no match at all ends the loop.
    if (Found == 0 || Found == At + 1) break;
    // An earlier match begins before At, so this never damages the planted copy. Each pass turns
    // one more letter into '#', which SubStr never contains, so the search moves on.
    S[static_cast<std::size_t>(Found - 1)] = '#';
  }
  Workload.Add(SubStr, S, 1);
}

// The sorted samples of a series by round.
std::vector<std::pair<int, double>> ByRound(const TSeries& Series) {
  std::vector<std::pair<int, double>> Pairs;
  // Stops at the shorter list, so a sample without a round, or a round without a sample, is left
  // out.
  for (std::size_t K = 0; K < Series.KeptNs.size() && K < Series.KeptRounds.size(); ++K) {
    Pairs.emplace_back(Series.KeptRounds[K], Series.KeptNs[K]);
  }
  // Pairs sort by round first, the order that the single forward pass in ScanFigure relies on.
  std::sort(Pairs.begin(), Pairs.end());
  return Pairs;
}

// A wrong answer to one of the point's cases, or an empty text.
std::string WrongAnswer(const TPreciseSubject& Subject, const TWorkload& Workload) {
  // Stops at the first case that fails. An error raised by the call becomes a text as well, so one
  // bad subject does not end the scan.
  for (std::size_t K = 0; K < Workload.Strings.size(); ++K) {
    try {
      const std::int32_t Got = GuardedCall(Subject.Function, Workload.SubStrings[K].Value(),
                                           Workload.Strings[K].Value(), Workload.Offsets[K]);
      if (Got != Workload.Expected[K]) {
        return "case " + std::to_string(K + 1) + " gave " + std::to_string(Got) +
               ", the reference " + std::to_string(Workload.Expected[K]);
      }
    } catch (const std::exception& Error) {
      return "case " + std::to_string(K + 1) + ": " + Error.what();
    }
  }
  return {};
}

}  // namespace

std::string ScanPointName(const TScanPoint& Point) {
  return "S " + std::to_string(Point.SLength) + " B, SubStr " + std::to_string(Point.SubStrLength) +
         ", match " + MatchPlaceName(Point.Place) + ", case " + MatchCaseName(Point.Case);
}

const char* MatchPlaceName(TMatchPlace Place) {
  // A value outside the table throws std::out_of_range.
  return PlaceNames.at(static_cast<std::size_t>(Place));
}

const char* MatchCaseName(TMatchCase Case) {
  return CaseNames.at(static_cast<std::size_t>(Case));
}

std::optional<TMatchPlace> MatchPlaceFromName(const std::string& Name) {
  for (std::size_t K = 0; K < PlaceNames.size(); ++K) {
    if (Name == PlaceNames[K]) return static_cast<TMatchPlace>(K);
  }
  return std::nullopt;
}

std::optional<TMatchCase> MatchCaseFromName(const std::string& Name) {
  for (std::size_t K = 0; K < CaseNames.size(); ++K) {
    if (Name == CaseNames[K]) return static_cast<TMatchCase>(K);
  }
  return std::nullopt;
}

TScanGrid DefaultScanGrid() {
  // Gives 7 x 2 x 4 x 1 = 56 points, none of them skipped. Where S and SubStr are both 16 there is
  // no room to move, so start, middle and end all plant the match at 0.
  return {{16, 64, 256, 1024, 4096, 16384, 65536},
          {4, 16},
          {TMatchPlace::None, TMatchPlace::Start, TMatchPlace::Middle, TMatchPlace::End},
          {TMatchCase::Mixed}};
}

std::vector<TScanPoint> ScanPoints(const TScanGrid& Grid, std::uint64_t Seed) {
  std::vector<TScanPoint> Points;
  std::uint64_t Index = 0;
  for (const int SLength : Grid.SLengths) {
    for (const int SubStrLength : Grid.SubStrLengths) {
      for (const TMatchPlace Place : Grid.Places) {
        for (const TMatchCase Case : Grid.Cases) {
          // Counted before the skip below, so a point's seed depends on its place in the whole
          // grid and not on how many combinations were left out before it. Adding a length or a
          // place shifts the seeds of the points that follow.
          ++Index;
          if (SubStrLength > SLength) continue;
          // Mixing in the index gives each point a generator of its own, repeatable from the same
          // Seed and grid.
          TSplitMix64 Mix(Seed ^ (Index * 0x9E3779B97F4A7C15ULL));
          Points.push_back({SLength, SubStrLength, Place, Case, Mix.Next()});
        }
      }
    }
  }
  return Points;
}

TWorkload ScanPointWorkload(const TScanPoint& Point, int Cases) {
  TWorkload Workload("S " + std::to_string(Point.SLength) + ", SubStr " +
                     std::to_string(Point.SubStrLength) + ", match " + MatchPlaceName(Point.Place) +
                     ", " + MatchCaseName(Point.Case) + " case, seed " +
                     std::to_string(Point.Seed));
  // One generator serves all the cases in turn, so the same point gives the same strings again,
  // and a larger Cases only appends to them.
  TSplitMix64 Random(Point.Seed);
  for (int K = 0; K < Cases; ++K) AddCase(Workload, Point, Random);
  Workload.Finish();
  return Workload;
}

double TScanFigure::HalfWidthPercent() const {
  // Half the interval's width as a percentage: 98 to 102 around 100 gives 50 * 4 / 100 = 2. A
  // figure without a positive time gives 0, which also avoids dividing by zero.
  return NsPerCall > 0.0 ? 50.0 * (Interval.High - Interval.Low) / NsPerCall : 0.0;
}

int TScanRun::PointsWithinTarget() const {
  int Count = 0;
  for (const TScanPointResult& Point : Points) {
    bool Within = true;
    for (const TScanFigure& Figure : Point.Figures) {
      // Failed figures are passed over, so they do not keep their point from counting.
      if (!Figure.Failed && Figure.HalfWidthPercent() > Context.TargetHalfWidthPercent) {
        Within = false;
      }
    }
    Count += Within ? 1 : 0;
  }
  return Count;
}

void FindWinner(TScanPointResult& Point) {
  // Cleared first, so that the function can be called again on the same point.
  Point.Winner = -1;
  Point.Tied.clear();
  for (std::size_t K = 0; K < Point.Figures.size(); ++K) {
    const TScanFigure& Figure = Point.Figures[K];
    if (Figure.Failed || Figure.Samples == 0) continue;
    // The strict comparison leaves the earlier subject as winner when two times are equal.
    if (Point.Winner < 0 ||
        Figure.NsPerCall < Point.Figures[static_cast<std::size_t>(Point.Winner)].NsPerCall) {
      Point.Winner = static_cast<int>(K);
    }
  }
  if (Point.Winner < 0) return;
  const TScanFigure& Best = Point.Figures[static_cast<std::size_t>(Point.Winner)];
  for (std::size_t K = 0; K < Point.Figures.size(); ++K) {
    const TScanFigure& Figure = Point.Figures[K];
    if (static_cast<int>(K) == Point.Winner || Figure.Failed || Figure.Samples == 0) continue;
    // The winner has the lowest time, so only this side needs checking. If its interval ends at
    // 10.4, one that starts at 10.3 or at 10.4 ties and one that starts at 10.5 does not.
    if (Figure.TieInterval().Low <= Best.TieInterval().High) {
      Point.Tied.push_back(static_cast<int>(K));
    }
  }
}

// Pairs the two sub-benchmarks' samples round by round, so that the median and its interval are
// taken over whole-workload times instead of being combined from two separate summaries. A failed
// subject keeps only its error.
TScanFigure ScanFigure(const TPreciseRun& Run, const TSubjectResult& Subject) {
  TScanFigure Figure;
  if (Subject.Failed) {
    Figure.Failed = true;
    Figure.Error = Subject.Error;
    return Figure;
  }
  const auto First = ByRound(Subject.SubBench[0].Verdict(Run.Context.Verdicts));
  const auto Second = ByRound(Subject.SubBench[1].Verdict(Run.Context.Verdicts));
  const double Calls1 = Run.Context.CallsPerPass[0];
  const double Calls2 = Run.Context.CallsPerPass[1];
  TSeries Whole;
  std::size_t J = 0;
  for (const auto& [Round, Ns] : First) {
    while (J < Second.size() && Second[J].first < Round) ++J;
    // Only rounds kept in both series count; a round missing from either one is dropped.
    if (J < Second.size() && Second[J].first == Round) {
      // Weighted by calls: 10 ns over 30 calls and 20 ns over 10 calls give (300 + 200) / 40 =
      // 12.5 ns per call.
      Whole.KeptNs.push_back((Ns * Calls1 + Second[J].second * Calls2) / (Calls1 + Calls2));
      Whole.KeptRounds.push_back(Round);
    }
  }
  Whole.Summary = Summarise(Whole.KeptNs, Run.Context.Level);
  Figure.NsPerCall = Whole.Summary.Median;
  Figure.Interval = Whole.Summary.MedianInterval;
  Figure.Samples = Whole.Summary.Count;
  // Goes before the next line, which reads the span from Whole.
  MeasureSpan(Whole, Run.Context);
  Figure.AnotherRun = Whole.Span;
  return Figure;
}

TScanRun RunScan(const std::vector<TPreciseSubject>& Subjects, const TScanOptions& Options) {
  const auto Start = std::chrono::steady_clock::now();
  const auto Elapsed = [&Start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  };
  TScanRun Scan;
  TScanContext& Context = Scan.Context;
  Context.Seed = Options.Seed;
  Context.CasesPerPoint = Options.CasesPerPoint;
  Context.TargetHalfWidthPercent = Options.Run.TargetHalfWidthPercent;
  Context.BudgetSeconds = Options.BudgetSeconds;
  Context.Level = Options.Run.Level;
  Context.LoadAverageStart = LoadAverages();
  Scan.Grid = Options.Grid;
  Scan.Subjects = Subjects;
  const std::vector<TScanPoint> Points = ScanPoints(Options.Grid, Options.Seed);
  for (std::size_t P = 0; P < Points.size(); ++P) {
    TScanPointResult Result;
    Result.Point = Points[P];
    // The run options below hold a pointer to this workload and a lambda that refers to it, so it
    // has to live until RunPrecise returns.
    const TWorkload Workload = ScanPointWorkload(Points[P], Options.CasesPerPoint);
    Result.Workload = Workload.Id();
    Result.Figures.resize(Subjects.size());
    // Every subject answers every case right before it is timed: here, or
    // one without a function here (a loaded routine) in each measuring
    // process that opens it.
    std::vector<TPreciseSubject> Timed;
    // Maps a position in Timed back to the subject's position in Subjects, since subjects with a
    // wrong answer leave gaps.
    std::vector<std::size_t> TimedIndex;
    for (std::size_t K = 0; K < Subjects.size(); ++K) {
      const std::string Wrong =
          Subjects[K].Function == nullptr ? std::string() : WrongAnswer(Subjects[K], Workload);
      if (Wrong.empty()) {
        Timed.push_back(Subjects[K]);
        TimedIndex.push_back(K);
      } else {
        Result.Figures[K].Failed = true;
        Result.Figures[K].Error = Wrong;
      }
    }
    if (!Timed.empty()) {
      // A copy for each point, so the caller's options stay as given; the workload, check, seed,
      // budget and time spent before are replaced below.
      TPreciseOptions Run = Options.Run;
      Run.Workload = &Workload;
      Run.CheckOpened = [&Workload](const TPreciseSubject& Subject) {
        return WrongAnswer(Subject, Workload);
      };
      Run.Seed = Points[P].Seed;
      const double Left = Options.BudgetSeconds - Elapsed();
      // Shares the time left evenly among the points left: with 600 s and 56 points the first gets
      // about 10.7 s, and if it takes only 4 s the second gets 596 / 55, about 10.8 s. The floor
      // of 0.5 s still gives late points a budget once the total is used up, so a scan can run
      // past its own.
      Run.BudgetSeconds = std::max(Left / static_cast<double>(Points.size() - P), 0.5);
      // Left already has the elapsed time taken off; counting it here too would charge it twice.
      Run.SpentBeforeSeconds = 0.0;
      const TPreciseRun Measured = RunPrecise(Timed, Run);
      Result.Rounds = Measured.Context.Rounds;
      Result.Seconds = Measured.Context.ElapsedSeconds;
      Result.StopReason = Measured.Context.StopReason;
      for (std::size_t T = 0; T < Measured.Subjects.size(); ++T) {
        Result.Figures[TimedIndex[T]] = ScanFigure(Measured, Measured.Subjects[T]);
      }
    }
    // Also called when no subject was timed; the winner is then -1.
    FindWinner(Result);
    Scan.Points.push_back(std::move(Result));
    // Brought up to date before the callback, which sees the scan with this point included.
    Context.ElapsedSeconds = Elapsed();
    if (Options.AfterPoint) Options.AfterPoint(Scan);
  }
  Context.LoadAverageEnd = LoadAverages();
  Context.ElapsedSeconds = Elapsed();
  return Scan;
}
