// skavix with --load, as a user runs it on libraries of their own: every
// bad library refused before anything runs, routines that would take a job
// down contained in their child process, libraries that misbehave when
// they are opened or closed or only while timed, the faults verify finds,
// and the timed jobs that run only what passed validation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "SkavixProgram.h"
#include "support/RunProgram.h"
#include "support/TestFiles.h"

namespace {

using nlohmann::json;

// Path of a library built for these tests. The tests match on this same string, since messages and
// records give the library's path as it was passed to --load.
std::string Fixture(const std::string& Name) {
  return std::string(SKAVIX_FIXTURES_DIR) + "/" + Name + ".so";
}

TEST(LoadCli, EveryBadLibraryIsRefusedByNameBeforeAnythingRuns) {
  const TTempDir Folder;
  const std::string Text = Folder.Path() + "/text.so";
  WriteFileBytes(Text, "not a library\n");
  const std::string Good = ReadFileBytes(Fixture("good"));
  const std::string Truncated = Folder.Path() + "/truncated.so";
  WriteFileBytes(Truncated, Good.substr(0, 40));
  // The same library marked as one for AArch64 (e_machine 183).
  std::string Arm = Good;
  Arm[18] = static_cast<char>(183);
  Arm[19] = 0;
  const std::string ArmPath = Folder.Path() + "/arm.so";
  WriteFileBytes(ArmPath, Arm);
  const struct {
    std::vector<std::string> Libraries;
    std::string Cause;  // in the message that names the last library
  } Cases[] = {
      {{Folder.Path() + "/missing.so"}, "No such file or directory"},
      {{Folder.Path()}, "not a regular file"},
      {{Text}, "not a shared library (no ELF header)"},
      {{Truncated}, "a truncated ELF file, not a shared library"},
      {{ArmPath},
       "a library for another machine (64-bit ELF, machine 183); this program runs on "
       "x86-64 (machine 62)"},
      {{SKAVIX_CLI_PATH}, "loading failed: "},
      {{Fixture("undefined_symbol")}, "loading failed: "},
      {{Fixture("no_table")}, "it exports no skavix_routines()"},
      {{Fixture("version")}, "built for interface version 99; this program knows version 1 only"},
      {{Fixture("no_routines")}, "its table holds no routines"},
      {{Fixture("null_entries")}, "its table has no entries (a null pointer)"},
      {{Fixture("null_name")}, "entry 2 of 2 has no name (a null pointer)"},
      {{Fixture("null_function")}, "entry 1 of 1 (fx_null_function) has no function"},
      {{Fixture("bad_name")}, "entry 1 of 1: the name \"fx-bad name\" is not 1 to 63 characters"},
      {{Fixture("long_name")}, "is not 1 to 63 characters"},
      {{Fixture("candidate_name")}, "the name Skavix_Ref_a is taken by a candidate"},
      {{Fixture("baseline_name")}, "the name Baseline_SSE2 is taken by a baseline"},
      {{Fixture("twice_in_one")}, "entry 2 of 2: the name fx_same is taken by a routine of"},
      {{Fixture("good"), Fixture("good")}, "the name fx_plain is taken by a routine of"},
      // Meant as PREFIX=LIB, with a prefix that is none.
      {{"a-b=" + Fixture("good")}, "\"a-b\" is no prefix (1 to 31 letters, digits and _"},
      {{std::string(32, 'p') + "=" + Fixture("good")}, "is no prefix (1 to 31 letters"},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Arguments{"validate", "--filter", "^fx_"};
    for (const std::string& Library : Case.Libraries) {
      Arguments.insert(Arguments.end(), {"--load", Library});
    }
    const TProgramRun Run = Skavix(Arguments, TProgramOptions{"", Folder.Path(), {}, 60});
    const std::string Library = "skavix: cannot load " + Case.Libraries.back() + ": ";
    EXPECT_EQ(Run.ExitCode, 2) << Case.Cause;
    EXPECT_EQ(Run.Err.rfind(Library, 0), 0U) << Run.Err;
    EXPECT_NE(Run.Err.find(Case.Cause), std::string::npos) << Run.Err;
    EXPECT_EQ(Run.Out, "") << Case.Cause;
  }
  // Nothing was measured or written: only the test's own files are there.
  int Files = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Folder.Path())) {
    ++Files;
  }
  EXPECT_EQ(Files, 3);
}

// The same library is loaded twice, which the test above shows refused for its names. Here the
// prefixes keep them apart: fx_plain becomes A_fx_plain and B_fx_plain.
TEST(LoadCli, ListAndSearchSeeLoadedRoutinesUnderTheirPrefixes) {
  const TProgramRun List =
      Skavix({"list", "--load", "A=" + Fixture("good"), "--load", "B=" + Fixture("good")});
  ASSERT_EQ(List.ExitCode, 0) << List.Err;
  EXPECT_NE(List.Out.find("Skavix_WPN_IA32_1_d"), std::string::npos);
  EXPECT_NE(List.Out.find("\nLoaded routines:\nA_fx_plain\t"), std::string::npos) << List.Out;
  EXPECT_NE(List.Out.find("B_fx_twice\t"), std::string::npos);
  EXPECT_NE(List.Out.find("\t" + Fixture("good") + "\n"), std::string::npos);

  const TProgramRun Search = Skavix(
      {"search", "--load", Fixture("good"), "--filter", "^fx_|^Skavix_Ref_a$", "ZZ", "AZBZZ", "1"});
  ASSERT_EQ(Search.ExitCode, 0) << Search.Err;
  // Positions count from 1. In AZBZZ the Z at 2 is followed by B, so the first ZZ starts at 4. The
  // built-in candidate comes before the loaded routines.
  EXPECT_EQ(Search.Out, "Skavix_Ref_a\t4\nfx_plain\t4\nfx_twice\t4\n");
}

// Each routine breaks its child in another way; the job goes on to the
// next and ends with the correct routine after them.
TEST(LoadCli, ValidationContainsCrashesWritesAndHangsInTheChild) {
  const TProgramRun Run =
      Skavix({"validate", "--load", Fixture("misbehaving"), "--load", Fixture("good"), "--filter",
              "^fx_(trap|read_null|write_s|never_returns|plain)$", "--timeout", "10"},
             TProgramOptions{"", "", {}, 120});
  EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
  EXPECT_EQ(
      Run.Out,
      "Loaded routines:\n"
      "fx_trap\t0\tFailed\tcrashed (Aborted, signal 6)\n"
      "fx_read_null\t0\tFailed\tValidate1 (SubStr \"a\", S \"a\", Offset 1): crashed: SIGSEGV, "
      "Access violation at address (nil), the reference 1\n"
      "fx_write_s\t0\tFailed\twrote into S at character 2 of 5 (its strings are read-only)\n"
      "fx_never_returns\t0\tFailed\tno answer within 10 s (--timeout)\n"
      "fx_plain\t0\tPassed\n");
  // The closing summary counts the loaded routines beside the candidates.
  EXPECT_NE(Run.Err.find("validate: 0 candidates and 5 loaded routines, 1 passed, 4 failed, in "),
            std::string::npos)
      << Run.Err;
}

// What a library does while it is opened or closed ends only the process
// that opened it (never this one): the library is refused by name, with
// how that process ended, before anything runs.
TEST(LoadCli, ALibraryWhoseOpeningOrClosingEndsItsProcessIsRefusedByName) {
  const TTempDir Folder;
  const std::string Good = ReadFileBytes(Fixture("good"));
  const std::string Half = Folder.Path() + "/half.so";
  WriteFileBytes(Half, Good.substr(0, Good.size() / 2));
  const struct {
    std::string Library;
    std::vector<std::string> Causes;  // one of them
  } Cases[] = {
      {Fixture("constructor_exit"),
       {"the process that opened it ended with exit code 0 before it had read the library's "
        "table"}},
      {Fixture("constructor_quick_exit"), {"ended with exit code 3 before it had read"}},
      {Fixture("constructor_segv"),
       {"the process that opened it crashed (Segmentation fault, signal 11)"}},
      {Fixture("constructor_abort"), {"the process that opened it crashed (Aborted, signal 6)"}},
      {Fixture("constructor_hang"), {"the process that opened it gave no answer within 1 s"}},
      {Fixture("destructor_segv"), {"crashed (Segmentation fault, signal 11) when it closed it"}},
      {Fixture("data_table"), {"it exports skavix_routines as data, not as a function"}},
      {Half, {"loading failed: ", "crashed (Bus error, signal 7)"}},
  };
  for (const auto& Case : Cases) {
    const TProgramRun Run =
        Skavix({"list", "--load", Fixture("good"), "--load", Case.Library, "--timeout", "1"},
               TProgramOptions{"", Folder.Path(), {}, 60});
    EXPECT_EQ(Run.ExitCode, 2) << Case.Library << Run.Err;
    EXPECT_EQ(Run.Err.rfind("skavix: cannot load " + Case.Library + ": ", 0), 0U) << Run.Err;
    EXPECT_TRUE(std::ranges::any_of(Case.Causes, [&Run](const std::string& Cause) {
      return Run.Err.find(Cause) != std::string::npos;
    })) << Run.Err;
    EXPECT_EQ(Run.Out, "") << Case.Library;
  }
}

// A library that writes to the terminal, ignores SIGCHLD, sets an alarm and
// changes the working folder when it is opened, takes memory without end,
// or leaves a process behind in a session of its own: each does so only in
// its own process. The
// others' verdicts, the output file in the folder the job started in, and
// the lock the left process holds (released: it ended with its check).
TEST(LoadCli, WhatALibraryDoesToItsProcessStaysInIt) {
  const TTempDir Folder;
  const std::string Lock = Folder.Path() + "/forker.lock";
  const TProgramRun Run =
      Skavix({"validate",
              "--load",
              Fixture("constructor_writes"),
              "--load",
              Fixture("output_writer"),
              "--load",
              Fixture("constructor_settings"),
              "--load",
              Fixture("setsid_forker"),
              "--load",
              "Q=" + Fixture("destructor_quick_exit"),
              "--load",
              Fixture("memory_hog"),
              "--load",
              Fixture("good"),
              "--memory-limit",
              "512",
              "--filter",
              "^(Q_)?fx_(opened|writer|settings|forker|hog|plain)$",
              "--format",
              "json",
              "--output",
              "out.json"},
             TProgramOptions{"", Folder.Path(), {"SKAVIX_FIXTURE_LOCK=" + Lock}, 120});
  EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
  const json Records = json::parse(ReadFileBytes(Folder.Path() + "/out.json"))["records"];
  std::map<std::string, std::pair<std::string, json>> Verdicts;
  for (const json& Record : Records) {
    Verdicts[Record["name"]] = {Record["verdict"], Record["failure_reason"]};
  }
  EXPECT_EQ(Verdicts["fx_opened"].first, "Passed");
  EXPECT_EQ(Verdicts["Q_fx_opened"].first, "Passed");
  EXPECT_EQ(Verdicts["fx_writer"].first, "Passed");
  EXPECT_EQ(Verdicts["fx_forker"].first, "Passed");
  EXPECT_EQ(Verdicts["fx_plain"].first, "Passed");
  EXPECT_EQ(Verdicts["fx_settings"].first, "Failed");
  EXPECT_EQ(Verdicts["fx_settings"].second, "crashed (Alarm clock, signal 14)");
  // The hog finds no more memory beyond --memory-limit and aborts.
  EXPECT_EQ(Verdicts["fx_hog"].second, "crashed (Aborted, signal 6)");
  // What the libraries wrote is told escaped, once per child, on standard error only.
  EXPECT_NE(Run.Err.find("fx_writer wrote to its output in its child (validation): "
                         "\"\\x1B]0;owned\\x07\\x1B[2J\\x1B[31mred\\x0A\"\n"),
            std::string::npos)
      << Run.Err;
  EXPECT_NE(Run.Err.find(Fixture("constructor_writes") +
                         " wrote to its output when it was opened: \"\\x1B]0;owned\\x07opened"),
            std::string::npos)
      << Run.Err;
  EXPECT_EQ(Run.Err.find('\x1B'), std::string::npos);
  EXPECT_EQ(Run.Out, "");
  const int Fd = open(Lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(Fd, 0) << "the forked process never ran";
  EXPECT_EQ(flock(Fd, LOCK_EX | LOCK_NB), 0) << "a process the routine left still runs";
  close(Fd);
}

// Killed outright in the middle of a check, the job takes the routine's
// process and what it left in a session of its own with it.
TEST(LoadCli, AKilledJobLeavesNoProcessOfARoutineBehind) {
  const TTempDir Folder;
  const std::string Lock = Folder.Path() + "/forker.lock";
  TProgramProcess Job(SKAVIX_CLI_PATH,
                      {"validate", "--load", Fixture("setsid_forker"), "--load",
                       Fixture("constructor_settings"), "--filter", "^fx_(forker|settings)$"},
                      TProgramOptions{"", Folder.Path(), {"SKAVIX_FIXTURE_LOCK=" + Lock}, 60});
  ASSERT_TRUE(Job.Started());
  const auto Held = [&Lock] {
    const int Fd = open(Lock.c_str(), O_RDWR | O_CLOEXEC);
    if (Fd < 0) return false;
    const bool Taken = flock(Fd, LOCK_EX | LOCK_NB) != 0;
    close(Fd);
    return Taken;
  };
  for (int Wait = 0; Wait < 2000 && !Held(); ++Wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(Held()) << Job.Err();
  Job.Signal(SIGKILL);
  ASSERT_TRUE(Job.WaitFor(std::chrono::seconds(10)));
  for (int Wait = 0; Wait < 400 && Held(); ++Wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(Held()) << "a process the routine left outlived the killed job";
}

// Routines that pass validation and misbehave only once they are timed:
// each is Failed with why, in JSON and on standard error, and the others
// keep their scores.
TEST(LoadCli, ARoutineThatMisbehavesOnlyWhileTimedFailsWithWhy) {
  const TProgramRun Run = Skavix(
      {"benchmark", "--load", Fixture("hostile_timed"), "--load", Fixture("good"), "--filter",
       "^fx_(exit_when_timed|crash_when_timed|wrong_when_timed|plain)$", "--format", "json"},
      TProgramOptions{"", "", {}, 300});
  EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
  const json Records = json::parse(Run.Out)["records"];
  ASSERT_EQ(Records.size(), 4U) << Run.Out;
  const struct {
    std::string Name;
    std::string Reason;
  } Expected[] = {
      {"fx_exit_when_timed", "failed while timed: the check ended with exit code 0"},
      {"fx_crash_when_timed", "failed while timed: Access violation"},
      {"fx_wrong_when_timed", "failed while timed: answered "},
  };
  for (std::size_t I = 0; I < 3; ++I) {
    EXPECT_EQ(Records[I]["name"], Expected[I].Name);
    EXPECT_TRUE(Records[I]["total"].is_null()) << Expected[I].Name;
    const std::string Reason = Records[I]["failure_reason"].get<std::string>();
    EXPECT_EQ(Reason.rfind(Expected[I].Reason, 0), 0U) << Reason;
    EXPECT_NE(Run.Err.find("skavix: " + Expected[I].Name + " " + Reason), std::string::npos)
        << Run.Err;
  }
  EXPECT_NE(Records[2]["failure_reason"].get<std::string>().find(" where the reference answers "),
            std::string::npos);
  EXPECT_EQ(Records[3]["name"], "fx_plain");
  EXPECT_GT(Records[3]["total"].get<double>(), 0.0);
}

// Under cost each loaded routine has a counting run of its own: one that
// crashes there or never answers loses only its own count, named with why
// on standard error and in the document.
TEST(LoadCli, ARoutineThatCrashesOrHangsUnderCostLosesOnlyItsCount) {
  const TProgramRun Run =
      Skavix({"cost", "--load", Fixture("misbehaving"), "--load", Fixture("good"), "--filter",
              "^fx_(read_null|never_returns|plain)$", "--unvalidated", "--timeout", "8", "--format",
              "json"},
             TProgramOptions{"", "", {}, 120});
  EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
  EXPECT_NE(Run.Err.find("skavix: fx_read_null has no count: the counting run under valgrind "
                         "ended with exit code 139"),
            std::string::npos)
      << Run.Err;
  EXPECT_NE(Run.Err.find("skavix: fx_never_returns has no count: no answer within 8 s (--timeout)"),
            std::string::npos)
      << Run.Err;
  const nlohmann::json Document = nlohmann::json::parse(Run.Out);
  ASSERT_EQ(Document["records"].size(), 1U) << Run.Out;
  EXPECT_EQ(Document["records"][0]["name"], "fx_plain");
  const nlohmann::json& Uncounted = Document["uncounted"];
  ASSERT_EQ(Uncounted.size(), 2U) << Run.Out;
  for (const nlohmann::json& U : Uncounted) {
    EXPECT_EQ(U["kind"], "loaded");
    EXPECT_NE(Run.Err.find("skavix: " + U["name"].get<std::string>() +
                           " has no count: " + U["reason"].get<std::string>()),
              std::string::npos)
        << U;
  }
}

// scan --load: a loaded routine that passes validation is measured at every
// point beside the candidates (only in the measuring processes); one that
// fails validation is left out and named, and the exit code says so.
TEST(LoadCli, AScanMeasuresTheLoadedRoutinesThatPassValidation) {
  const TProgramRun Run = Skavix({"scan",
                                  "--load",
                                  Fixture("good"),
                                  "--load",
                                  Fixture("misbehaving"),
                                  "--filter",
                                  "^(fx_plain|fx_read_null|Skavix_Ref_a)$",
                                  "--s-lengths",
                                  "16,64",
                                  "--substr-lengths",
                                  "4",
                                  "--match",
                                  "none,end",
                                  "--cases",
                                  "4",
                                  "--min-rounds",
                                  "2",
                                  "--max-rounds",
                                  "4",
                                  "--processes",
                                  "1",
                                  "--budget",
                                  "2",
                                  "--format",
                                  "json"},
                                 TProgramOptions{"", "", {}, 120});
  EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
  EXPECT_NE(Run.Err.find("skavix: fx_read_null is left out of the scan: it failed validation"),
            std::string::npos)
      << Run.Err;
  const json Document = json::parse(Run.Out);
  ASSERT_EQ(Document["subjects"].size(), 2U) << Run.Out;
  EXPECT_EQ(Document["subjects"][1]["name"], "fx_plain");
  EXPECT_EQ(Document["subjects"][1]["kind"], "loaded");
  ASSERT_EQ(Document["points"].size(), 4U);
  for (const json& Point : Document["points"]) {
    for (const json& Figure : Point["figures"]) {
      EXPECT_EQ(Figure["failed"], false) << Figure;
      EXPECT_GT(Figure["ns_per_call"].get<double>(), 0.0) << Figure;
    }
  }
}

// --workload with --load: each loaded routine answers the user's cases in
// its child, validate calling each once as read, verify in both placements
// at the guard pages; the verdicts name the workload's line.
TEST(LoadCli, ValidateAndVerifyCheckLoadedRoutinesOnAWorkload) {
  const TTempDir Folder;
  // A backquote is no letter: "@" never matches it, though a fold of one
  // bit too many says it does.
  WriteFileBytes(Folder.Path() + "/w.txt",
                 "text\t@\t````````````````````````\t1\ntext\tb\tabc\t1\n");
  const struct {
    const char* Job;
    std::vector<std::string> Failed;
  } Cases[] = {
      {"validate", {"fx_fold_off_by_one"}},
      {"verify", {"fx_fold_off_by_one", "fx_reads_one_ahead"}},
  };
  for (const auto& Case : Cases) {
    const TProgramRun Run = Skavix(
        {Case.Job, "--load", Fixture("good"), "--load", Fixture("subtle"), "--filter",
         "^fx_(plain|fold_off_by_one|reads_one_ahead)$", "--workload", "w.txt", "--format", "json"},
        TProgramOptions{"", Folder.Path(), {}, 60});
    EXPECT_EQ(Run.ExitCode, 1) << Case.Job << Run.Err;
    const json Document = json::parse(Run.Out);
    std::vector<std::string> Failed;
    for (const json& Record : Document["records"]) {
      if (Record["verdict"] == "Passed") {
        EXPECT_EQ(Record["workload_cases"], 2) << Record;
        continue;
      }
      Failed.push_back(Record["name"]);
      EXPECT_EQ(Record["failure"]["stage"], "workload line 1") << Record;
      EXPECT_EQ(Record["failure"]["substr_hex"], "40") << Record;
    }
    EXPECT_EQ(Failed, Case.Failed) << Case.Job << Run.Out;
  }
}

// Both jobs get the same library and filter, so the change from exit 0 to exit 1 comes from the
// cases verify adds.
TEST(LoadCli, VerifyFindsWhatValidationLetsThrough) {
  const std::vector<std::string> Load{"--load", Fixture("subtle"), "--filter", "^fx_"};
  std::vector<std::string> Validate{"validate"};
  Validate.insert(Validate.end(), Load.begin(), Load.end());
  const TProgramRun Validation = Skavix(Validate);
  EXPECT_EQ(Validation.ExitCode, 0) << Validation.Out << Validation.Err;
  std::vector<std::string> Verify{"verify", "--cases", "2000"};
  Verify.insert(Verify.end(), Load.begin(), Load.end());
  const TProgramRun Run = Skavix(Verify);
  EXPECT_EQ(Run.ExitCode, 1);
  // Strings are shown as hexadecimal bytes. S is 60 followed by seven times 71, so SubStr 60
  // stands at position 1, as the reference says, while the routine gives 0 for not found. 60 lies
  // just below 61, the letter a, hence a boundary byte.
  EXPECT_NE(Run.Out.find("fx_fold_off_by_one\t0\tFailed\tboundary bytes: SubStr 60, S "
                         "6071717171717171, Offset 1 gave 0, the reference 1"),
            std::string::npos)
      << Run.Out;
  // 61 is a and 41 is A, so this is a match that ignores case in an S of a single byte. The fault
  // is reported as the result of that case, with its arguments.
  EXPECT_NE(Run.Out.find("fx_reads_one_ahead\t0\tFailed\tedge cases: SubStr 61, S 41, Offset 1 "
                         "gave error: Access violation"),
            std::string::npos)
      << Run.Out;
}

// The two jobs treat a routine that failed validation differently: benchmark keeps a record for it
// without scores, precise drops it from the subjects and says so on standard error. Both exit with
// 1, though the other routines were timed.
TEST(LoadCli, TimedJobsRunOnlyWhatPassedValidation) {
  const TProgramRun Benchmark =
      Skavix({"benchmark", "--load", Fixture("good"), "--load", Fixture("misbehaving"), "--filter",
              "^fx_(plain|trap)$", "--format", "json"});
  EXPECT_EQ(Benchmark.ExitCode, 1) << Benchmark.Err;
  const json Records = json::parse(Benchmark.Out)["records"];
  ASSERT_EQ(Records.size(), 2U) << Benchmark.Out;
  EXPECT_EQ(Records[0]["name"], "fx_plain");
  EXPECT_EQ(Records[0]["kind"], "loaded");
  EXPECT_EQ(Records[0]["library"], Fixture("good"));
  EXPECT_GT(Records[0]["total"].get<double>(), 0.0);
  EXPECT_EQ(Records[1]["name"], "fx_trap");
  // The total is null rather than 0, so that a reader cannot take the missing score for a very
  // fast one. The reason repeats what validation found.
  EXPECT_TRUE(Records[1]["total"].is_null());
  EXPECT_EQ(Records[1]["failure_reason"],
            "not benchmarked: it failed validation (crashed (Aborted, signal 6))");

  // Equal lower and upper limits fix the run at 12 rounds, whatever the spread of the timings on
  // the machine.
  const TProgramRun Precise =
      Skavix({"precise", "--load", Fixture("good"), "--load", Fixture("misbehaving"), "--filter",
              "^fx_(plain|trap)$|^Skavix_Ref_a$", "--min-rounds", "12", "--max-rounds", "12",
              "--pass-divisor", "1000", "--format", "json"});
  EXPECT_EQ(Precise.ExitCode, 1);
  EXPECT_NE(Precise.Err.find("fx_trap is left out of the precise run: it failed validation "
                             "(crashed (Aborted, signal 6))"),
            std::string::npos)
      << Precise.Err;
  const json Subjects = json::parse(Precise.Out)["subjects"];
  // The filter matches three routines and fx_trap is left out. The built-in candidate comes first,
  // and the loaded routine also carries the path of its library.
  ASSERT_EQ(Subjects.size(), 2U);
  EXPECT_EQ(Subjects[0]["kind"], "candidate");
  EXPECT_EQ(Subjects[1]["name"], "fx_plain");
  EXPECT_EQ(Subjects[1]["kind"], "loaded");
  EXPECT_EQ(Subjects[1]["library"], Fixture("good"));
  EXPECT_FALSE(Subjects[1]["failed"].get<bool>());
}

}  // namespace
