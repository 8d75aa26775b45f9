// What a validation run leaves behind besides its verdict lines: the last
// failure the trap saw and the settings the progress bar went through.
#pragma once

#include <cstdint>
#include <string>

// One call of the failure trap.
struct TValidationFailure {
  std::int32_t Case = 0;
  std::int32_t Offset = 0;
  // The whole composed text; the message box shows it up to its first NUL.
  std::string Text;
  // For the console: the case, its arguments, what the routine returned (or
  // how it crashed) and the reference's answer; the bytes as they are.
  std::string Detail;
};

// One setting of the progress bar, in the order made.
struct TProgressSet {
  enum TField { Minimum, Maximum, Position };
  TField Field = Position;
  int Value = 0;
  friend bool operator==(const TProgressSet&, const TProgressSet&) = default;
};
