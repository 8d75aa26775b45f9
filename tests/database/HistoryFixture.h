// A history of HistoryFixtureBuilds builds on two machines, one precise run
// of each build on each machine, with the noise this host makes: every
// sample jitters by about 2% with a high outlier now and then, each run's
// figures move by about 1% as a whole and per subject, and a few runs catch
// the host in its slow state (every subject 1.35 times slower) or one
// subject alone runs 8% slow. From build HistoryFixtureSlowdownBuild on, the
// algorithm HistoryFixtureSlowed is 5% slower on the first machine only.
// The same seed gives the same documents.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline constexpr std::size_t HistoryFixtureBuilds = 50;
inline constexpr std::size_t HistoryFixtureSlowdownBuild = 30;
inline constexpr const char* HistoryFixtureSlowed = "Skavix_MVR_Pas_21";

struct THistoryFixtureRun {
  std::string Name;  // "history-TAG-BUILD.json"
  std::string Json;  // a precise run's document
};

// The machines' tags as the database derives them, the first one slowed.
std::vector<std::string> HistoryFixtureMachines();
std::vector<std::string> HistoryFixtureSubjects();
// The program version of build 1 .. HistoryFixtureBuilds.
std::string HistoryFixtureVersion(std::size_t Build);
// Every run, machine by machine, build by build.
std::vector<THistoryFixtureRun> HistoryFixture();
