// The results database's speed: the import of many results files and the
// report over many machines, each timed several times (medians printed).
//
//   DatabaseBench [FILES [MACHINES [REPETITIONS [URL]]]]
//
// FILES results files (default 1000) are made from the development
// machine's Benchmark All block, spread over MACHINES machines (default
// 100: other descriptions, scores scaled per machine), each file a block of
// its own date. Each repetition imports them all into a fresh SQLite file
// (or into the database URL, emptied first, for a PostgreSQL server), then
// writes the report. Quote `uptime` with the figures.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "database/Database.h"
#include "database/HtmlReport.h"
#include "database/Import.h"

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
  for (const char* Table : {"sample_series", "sample", "precise_context", "result", "subject",
                            "run", "build", "machine"}) {
    Db.Execute(std::string("DELETE FROM ") + Table, {});
  }
}

int Run(int argc, char** argv) {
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
    const std::string Target = Url.empty() ? (Folder / "bench.sqlite").string() : Url;
    if (Url.empty()) {
      for (const char* Suffix : {"", "-wal", "-shm"}) std::filesystem::remove(Target + Suffix);
    }
    const std::unique_ptr<IDatabase> Db = OpenDatabase(Target, TOpenMode::Create);
    if (!Url.empty()) Empty(*Db);
    TImporter Importer(*Db);
    const auto Start = std::chrono::steady_clock::now();
    int Added = 0;
    for (const std::string& Path : Paths) Added += Importer.ImportFile(Path).RunsAdded;
    const auto Imported = std::chrono::steady_clock::now();
    const std::string Html = HtmlReport(*Db);
    const auto Reported = std::chrono::steady_clock::now();
    Imports.push_back(Seconds(Imported - Start));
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
