// The progress of a long job (precise, sweep, cost, verify) for a reader that
// is no terminal: a CI log or a file gets one plain line at most every ten
// seconds, never a redrawn bar, and a closing line that names what the job
// wrote. On a terminal it prints nothing but the closing line: the job draws
// its own line there.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

class TPlainProgress {
 public:
  using TClock = std::chrono::steady_clock;
  using TNow = std::function<TClock::time_point()>;
  static constexpr double DefaultIntervalSeconds = 10.0;

  // Job names the lines ("precise: ..."). The lines are shown when Stream is
  // not a terminal.
  explicit TPlainProgress(std::string JobName, std::FILE* Stream = stderr);
  // The same with the choice and the clock given (tests).
  TPlainProgress(std::string JobName, bool ShowLines, std::FILE* Stream, double IntervalSeconds,
                 TNow Clock);

  // Whether the plain lines are shown (the stream is no terminal).
  [[nodiscard]] bool Shown() const { return Lines; }
  [[nodiscard]] double ElapsedSeconds() const;

  // "precise: 1:20 ROUNDS..." once the interval has passed since the start
  // or the last line; Text says how far the job has come. Cheap to call often.
  void Update(const std::string& Text);
  // Update's line at once, whatever the interval.
  void Force(const std::string& Text);
  // "precise: done in 8:12 (492.1 s), wrote WHAT". Printed in every mode.
  void Close(const std::string& Written);

  // What a job wrote, for Close: "run.json (json)", or "standard output
  // (console table)" when OutputFile is empty.
  static std::string WrittenText(const std::string& OutputFile, const std::string& Format);

 private:
  std::string Job;
  bool Lines;
  std::FILE* Out;
  double Interval;
  TNow Now;
  TClock::time_point Started;
  TClock::time_point LastLine;
};
