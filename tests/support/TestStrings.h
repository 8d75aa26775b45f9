// Helpers for tests: strings written as bytes.
#pragma once

#include <string>

#include "contract/CountedString.h"

inline TString Bytes(const std::string& Text) {
  return TString(Text);
}

// n copies of Piece.
inline std::string Repeat(const std::string& Piece, int N) {
  std::string Out;
  for (int I = 0; I < N; ++I) Out += Piece;
  return Out;
}
