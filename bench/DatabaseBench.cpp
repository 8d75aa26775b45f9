// The results database's speed: the import of many results files and the
// report over many machines, each timed several times (medians printed).
//
//   DatabaseBench [FILES [MACHINES [REPETITIONS [URL]]]]
//   DatabaseBench --precise [RUNS [MACHINES [ROUNDS [REPETITIONS [URL]]]]]
//
// FILES results files (default 1000) are made from the development
// machine's Benchmark All block, spread over MACHINES machines (default
// 100: other descriptions, scores scaled per machine), each file a block of
// its own date. Each repetition imports them all into a fresh SQLite file
// (or into the database URL, emptied first, for a PostgreSQL server), then
// writes the report. Quote `uptime` with the figures.
//
// --precise: RUNS precise-run files (default 1000) of every candidate and
// four baselines over MACHINES machines (default 20), written by the
// program's own writer from synthetic rounds: ROUNDS rounds (default 3400,
// what a 60 s run of them all measures here) with every subject in every
// round, samples as the counter gives them (ticks, a spread of about 5%, one
// round in ten 30% slower), the anchor sampled seven times a round over
// eight processes. Each repetition imports them all, writes the report and
// compares two stored runs (db compare), against compare of their two files;
// the database's size per run is printed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "comparison/RunComparison.h"
#include "database/Catalogue.h"
#include "database/Compare.h"
#include "database/Database.h"
#include "database/HtmlReport.h"
#include "database/Import.h"
#include "measurement/PreciseAnalysis.h"
#include "measurement/PreciseRunner.h"
#include "measurement/Registry.h"
#include "measurement/Statistics.h"
#include "results/PreciseFile.h"

namespace {

double Seconds(std::chrono::steady_clock::duration Span) {
  return std::chrono::duration<double>(Span).count();
}

double MedianOf(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const std::size_t N = Values.size();
  return N % 2 == 1 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2.0;
}

std::string Read(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// The block with machine Machine's description and scores, dated by Index.
std::string FileText(const std::string& Real, int Machine, int Index) {
  std::istringstream In(Real);
  std::string Out;
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.rfind('[', 0) == 0) {
      std::array<char, 64> Date{};
      std::snprintf(Date.data(), Date.size(), "[%02d/%02d/26 %02d:%02d:%02d", 1 + Index % 12,
                    1 + Index % 28, Index / 3600 % 24, Index / 60 % 60, Index % 60);
      Line = Date.data() + Line.substr(Line.find(']'));
    } else if (Line.rfind("OS: ", 0) == 0) {
      Line = Line.substr(0, Line.find(" CPU :") + 6) + "\"Bench Processor " +
             std::to_string(Machine) + " (GenuineIntel, type 0, family 6, model " +
             std::to_string(Machine % 16) + ", stepping 1), " +
             std::to_string(2000 + 100 * Machine) +
             ".0 MHz, 8 logical CPUs, 4 CPU cores, 1 physical CPUs / Intel MMX SSE SSE2 SSE3\".";
    } else {
      std::vector<std::string> F;
      std::istringstream Fields(Line);
      for (std::string Field; std::getline(Fields, Field, '\t');) F.push_back(Field);
      if (F.size() == 5 && F[1] != "Failed") {
        const double Scale = 0.5 + (Machine * 37 + Index) % 100 / 100.0;
        const long One = std::lround(std::stod(F[2]) * Scale);
        const long Two = std::lround(std::stod(F[3]) * Scale);
        Line = F[0] + '\t' + F[1] + '\t' + std::to_string(One) + '\t' + std::to_string(Two) + '\t' +
               std::to_string(One + Two);
      }
    }
    Out += Line + "\r\n";
  }
  return Out;
}

void Empty(IDatabase& Db) {
  for (const char* Table :
       {"scan_figure", "scan_point", "scan", "run_workload", "packed_series", "sample_series",
        "sample", "precise_context", "result", "subject", "run", "build", "machine"}) {
    Db.Execute(std::string("DELETE FROM ") + Table, {});
  }
}

// An empty database for one repetition: a new SQLite file in Folder, or the
// server's at Url emptied.
std::unique_ptr<IDatabase> FreshDatabase(const std::filesystem::path& Folder,
                                         const std::string& Url) {
  const std::string Target = Url.empty() ? (Folder / "bench.sqlite").string() : Url;
  if (Url.empty()) {
    for (const char* Suffix : {"", "-wal", "-shm"}) std::filesystem::remove(Target + Suffix);
  }
  std::unique_ptr<IDatabase> Db = OpenDatabase(Target, TOpenMode::Create);
  if (!Url.empty()) Empty(*Db);
  return Db;
}

// Every file of Paths imported into Db: the runs added and the seconds it took.
std::pair<int, double> ImportAll(IDatabase& Db, const std::vector<std::string>& Paths) {
  TImporter Importer(Db);
  const auto Start = std::chrono::steady_clock::now();
  int Added = 0;
  for (const std::string& Path : Paths) Added += Importer.ImportFile(Path).RunsAdded;
  return {Added, Seconds(std::chrono::steady_clock::now() - Start)};
}

// ns per call of a sample of Ticks ticks over Calls calls, as the sampler computes it.
double NsOfTicks(double Ticks, double Calls) {
  return Ticks / 1e9 * 1e9 / Calls;
}

// A precise run of every candidate and four baselines on machine Machine, as
// precise writes it: Rounds rounds, every subject in each.
std::string PreciseRunText(int Machine, int Rounds) {
  TSplitMix64 Generator(static_cast<std::uint64_t>(Machine) + 1);
  const auto Normal = [&Generator] {
    const double U = (static_cast<double>(Generator.Below(1U << 30U)) + 0.5) / (1U << 30U);
    const double V = static_cast<double>(Generator.Below(1U << 30U)) / (1U << 30U);
    return std::sqrt(-2.0 * std::log(U)) * std::cos(6.283185307179586 * V);
  };
  TPreciseRun Run;
  TPreciseContext& C = Run.Context;
  C.ProgramVersion = "1.3.1";
  C.Processor = "Bench Processor " + std::to_string(Machine) +
                " (AuthenticAMD, type 0, family 25, model " + std::to_string(Machine % 16) +
                ", stepping 1), 2445.4 MHz, 8 logical CPUs";
  C.DateTime = "2026-12-26T03:00:00+00:00";
  C.Seed = static_cast<std::uint64_t>(Machine);
  C.Rounds = Rounds;
  C.PassDivisor = 1000;
  C.PassesPerSample = {10, 1};
  C.CallsPerPass = {328, 581};
  C.PairedSamples = true;
  C.Adaptive = true;
  C.BudgetSeconds = 60.0;
  C.ElapsedSeconds = 60.0;
  C.StopReason = "budget spent";
  C.CalibrationIterations = 100000;
  C.RelativeTo = DefaultRelativeAnchor;
  C.AnchorSampled = DefaultRelativeAnchor;
  C.AnchorSamplesPerRound = 7;
  C.Processes = 8;
  std::vector<double> Slow(static_cast<std::size_t>(Rounds));
  for (int R = 0; R < Rounds; ++R) {
    Slow[static_cast<std::size_t>(R)] = Generator.Below(10) == 0 ? 1.3 : 1.0;
    C.CalibrationNs.push_back(
        std::round(60000.0 * Slow[static_cast<std::size_t>(R)] * std::exp(0.02 * Normal())));
    C.RoundProcesses.push_back(static_cast<int>(Generator.Below(8)));
    C.RoundEndSeconds.push_back(60.0 * (R + 1) / Rounds);
  }
  const std::array<double, 2> Calls = {3280.0, 581.0};
  const auto Sample = [&](double NsPerCall, std::size_t B, int Round) {
    const double Ticks =
        std::round(NsPerCall * Calls.at(B) * Slow[static_cast<std::size_t>(Round - 1)] *
                   std::exp(0.05 * Normal()));
    return NsOfTicks(Ticks, Calls.at(B));
  };
  std::vector<std::string> Names;
  Names.reserve(CandidateTable.size() + 4);
  for (const TCandidateEntry& Entry : CandidateTable) Names.emplace_back(Entry.Name);
  for (const char* Name :
       {"Baseline_strcasestr", "Baseline_SSE2", "Baseline_AVX2", "Baseline_AVX512"}) {
    Names.emplace_back(Name);
  }
  for (std::size_t K = 0; K < Names.size(); ++K) {
    TSubjectResult Subject;
    Subject.Subject.Name = Names[K];
    Subject.Subject.Kind =
        Names[K].rfind("Baseline_", 0) == 0 ? TSubjectKind::Baseline : TSubjectKind::Candidate;
    Subject.Subject.AlignDigit = '0';
    const double Own = 4.0 + static_cast<double>(K % 13);
    for (int R = 1; R <= Rounds; ++R) {
      Subject.Rounds.push_back(R);
      for (std::size_t B = 0; B < 2; ++B) {
        Subject.SubBench.at(B).Raw.SamplesNs.push_back(Sample(Own * (B == 0 ? 1.0 : 30.0), B, R));
      }
    }
    if (Names[K] == DefaultRelativeAnchor) {
      for (std::size_t B = 0; B < 2; ++B) {
        for (int R = 1; R <= Rounds; ++R) {
          std::vector<double> Further;
          for (int S = 1; S < C.AnchorSamplesPerRound; ++S) {
            Further.push_back(Sample(Own * (B == 0 ? 1.0 : 30.0), B, R));
          }
          C.AnchorFurtherNs.at(B).push_back(std::move(Further));
        }
      }
    }
    Run.Subjects.push_back(std::move(Subject));
  }
  AnalysePrecise(Run);
  return PreciseRunToJson(Run).dump();
}

double MedianTime(int Times, const std::function<void()>& Job) {
  std::vector<double> Spans;
  for (int T = 0; T < Times; ++T) {
    const auto Start = std::chrono::steady_clock::now();
    Job();
    Spans.push_back(Seconds(std::chrono::steady_clock::now() - Start));
  }
  return MedianOf(Spans);
}

int RunPrecise(int argc, char** argv) {
  const int Runs = argc > 2 ? std::stoi(argv[2]) : 1000;
  const int Machines = argc > 3 ? std::stoi(argv[3]) : 20;
  const int Rounds = argc > 4 ? std::stoi(argv[4]) : 3400;
  const int Repetitions = argc > 5 ? std::stoi(argv[5]) : 1;
  const std::string Url = argc > 6 ? argv[6] : "";
  if (Runs < 2 || Machines < 1 || Rounds < 12 || Repetitions < 1) {
    std::fprintf(stderr,
                 "usage: DatabaseBench --precise [RUNS>=2 [MACHINES [ROUNDS>=12 [REPETITIONS "
                 "[URL]]]]]\n");
    return 2;
  }
  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("skavix-db-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Folder);
  // One run per machine, analysed and written once; each file of it a date
  // and a seed of its own (so a source of its own).
  std::vector<nlohmann::json> OfMachine;
  OfMachine.reserve(static_cast<std::size_t>(Machines));
  for (int M = 0; M < Machines; ++M)
    OfMachine.push_back(nlohmann::json::parse(PreciseRunText(M, Rounds)));
  std::vector<std::string> Paths;
  std::size_t FileBytes = 0;
  for (int I = 0; I < Runs; ++I) {
    nlohmann::json& Document = OfMachine.at(static_cast<std::size_t>(I % Machines));
    std::array<char, 40> Date{};
    std::snprintf(Date.data(), Date.size(), "2026-%02d-%02dT%02d:%02d:00+00:00", 1 + I / 28 % 12,
                  1 + I % 28, I / 336 % 24, I % 60);
    Document["context"]["date_time"] = Date.data();
    Document["context"]["seed"] = I;
    const std::string Text = Document.dump();
    FileBytes = Text.size();
    Paths.push_back((Folder / ("precise-" + std::to_string(I) + ".json")).string());
    std::ofstream(Paths.back(), std::ios::binary) << Text;
  }
  std::printf("%d precise runs of %zu subjects, %d rounds, over %d machines: %.2f MB a file\n",
              Runs, CandidateTable.size() + 4, Rounds, Machines,
              static_cast<double>(FileBytes) / 1e6);
  std::vector<double> Imports;
  std::vector<double> Reports;
  std::vector<double> Compares;
  for (int R = 0; R < Repetitions; ++R) {
    const std::unique_ptr<IDatabase> Db = FreshDatabase(Folder, Url);
    const auto [Added, ImportSeconds] = ImportAll(*Db, Paths);
    Imports.push_back(ImportSeconds);
    Reports.push_back(MedianTime(1, [&Db] { static_cast<void>(HtmlReport(*Db)); }));
    const std::vector<TStoredRun> Stored = StoredRuns(*Db, std::nullopt);
    const std::vector<TStoredRun> Base = {Stored.at(0)};
    const std::vector<TStoredRun> Head = {Stored.at(Machines > 1 ? Stored.size() - 1 : 1)};
    Compares.push_back(MedianTime(
        3, [&] { static_cast<void>(CompareStoredRuns(*Db, Base, Head, 2.0, 0.05, false)); }));
    double Bytes = 0.0;
    if (Url.empty()) {
      Db->Execute("PRAGMA wal_checkpoint(TRUNCATE)", {});
      Bytes = static_cast<double>(std::filesystem::file_size(Folder / "bench.sqlite"));
    }
    std::printf(
        "repetition %d: %d runs imported in %.3f s (%.1f ms a run), report %.3f s, db compare "
        "%.3f s; %.2f MB a run in the database\n",
        R + 1, Added, Imports.back(), 1e3 * Imports.back() / Runs, Reports.back(), Compares.back(),
        Bytes / 1e6 / Runs);
  }
  const double Files = MedianTime(3, [&] {
    static_cast<void>(CompareRuns(PreciseRunFromJson(ReadJsonDocument(Paths.front())),
                                  PreciseRunFromJson(ReadJsonDocument(Paths.back())), 2.0, 0.05,
                                  true));
  });
  std::printf(
      "%s: import of %d precise runs, median %.3f s; report over %d machines, median %.3f s; db "
      "compare of two runs, median %.3f s (compare of their files %.3f s)\n",
      Url.empty() ? "sqlite" : "server", Runs, MedianOf(Imports), Machines, MedianOf(Reports),
      MedianOf(Compares), Files);
  std::filesystem::remove_all(Folder);
  return 0;
}

int Run(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--precise") return RunPrecise(argc, argv);
  const int Files = argc > 1 ? std::stoi(argv[1]) : 1000;
  const int Machines = argc > 2 ? std::stoi(argv[2]) : 100;
  const int Repetitions = argc > 3 ? std::stoi(argv[3]) : 5;
  const std::string Url = argc > 4 ? argv[4] : "";
  const std::string Real =
      Read(std::string(SKAVIX_DB_FIXTURES) + "/SkaviX_1.3.1_Benchmark_Blended_SSE2_AMD_F25_M1.txt");
  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("skavix-db-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Folder);
  std::vector<std::string> Paths;
  for (int I = 0; I < Files; ++I) {
    const int Machine = I % Machines;
    // Folder/I/SkaviX_1.3.1_Benchmark_Bench_M<machine>.txt: named as its machine's results file.
    const std::filesystem::path Own = Folder / std::to_string(I);
    std::filesystem::create_directories(Own);
    const std::string Path =
        (Own / ("SkaviX_1.3.1_Benchmark_Bench_M" + std::to_string(Machine) + ".txt")).string();
    std::ofstream(Path, std::ios::binary) << FileText(Real, Machine, I);
    Paths.push_back(Path);
  }
  std::vector<double> Imports;
  std::vector<double> Reports;
  std::size_t Bytes = 0;
  for (int R = 0; R < Repetitions; ++R) {
    const std::unique_ptr<IDatabase> Db = FreshDatabase(Folder, Url);
    const auto [Added, ImportSeconds] = ImportAll(*Db, Paths);
    const auto Imported = std::chrono::steady_clock::now();
    const std::string Html = HtmlReport(*Db);
    const auto Reported = std::chrono::steady_clock::now();
    Imports.push_back(ImportSeconds);
    Reports.push_back(Seconds(Reported - Imported));
    Bytes = Html.size();
    std::printf(
        "repetition %d: %d runs imported in %.3f s, report over %d machines in %.3f s, %zu bytes\n",
        R + 1, Added, Imports.back(), Machines, Reports.back(), Bytes);
  }
  std::printf(
      "%s: import of %d results files, median %.3f s (min %.3f); report over %d machines, "
      "median %.3f s (min %.3f), %.2f MB\n",
      Url.empty() ? "sqlite" : "server", Files, MedianOf(Imports),
      *std::min_element(Imports.begin(), Imports.end()), Machines, MedianOf(Reports),
      *std::min_element(Reports.begin(), Reports.end()), static_cast<double>(Bytes) / 1e6);
  std::filesystem::remove_all(Folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "DatabaseBench: %s\n", Error.what());
    return 1;
  }
}
