// What a validation run shows while it runs, to whoever follows it: the
// status text and the progress bar at every point where it repaints, and
// the failures the trap shows one at a time. Validation knows no window;
// the session turns these into repaints and message boxes.
#pragma once

#include <string>

// The progress bar: its range and its position.
struct TProgress {
  int Minimum = 0;
  int Maximum = 100;
  int Position = 0;
};

// How far a run has come: the status text names the running case.
struct TValidationProgress {
  std::string StatusText;
  TProgress Bar;
};

class IValidationProgress {
 public:
  virtual ~IValidationProgress() = default;
  // A point where the run shows how far it has come: the start of every
  // case and every pass of a case's outer loop. EJobInterrupted raised here
  // stops the run.
  virtual void Progressed(const TValidationProgress& Now) = 0;
  // Whether the failures the trap sees are to be shown.
  [[nodiscard]] virtual bool ShowsFailures() const = 0;
  // Shows one failure's text; returns once it has been seen.
  virtual void ShowFailure(const std::string& Text) = 0;
};

// Follows a run without showing anything.
class TQuietProgress final : public IValidationProgress {
 public:
  void Progressed(const TValidationProgress& /*Now*/) override {}
  [[nodiscard]] bool ShowsFailures() const override { return false; }
  void ShowFailure(const std::string& /*Text*/) override {}
};
