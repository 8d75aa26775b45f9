// Fuzz target: every registry entry, and every baseline that keeps the
// contract and runs here, returns what Skavix_Ref_a returns, reads
// nothing past either string (each ends right before an inaccessible page, so
// such a read crashes) and writes neither argument.
//
// Input layout: byte 0 shapes the strings, byte 1 splits the rest into SubStr
// (first part) and S, byte 2 picks the offset (the next four bytes hold it
// when byte 2 is 255); the remaining bytes are the characters.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "baselines/Baselines.h"
#include "candidates/Candidates.h"
#include "measurement/Registry.h"
#include "support/GuardedString.h"

namespace {

constexpr std::size_t MaxLength = 8192;

struct TInput {
  const std::uint8_t* Data;
  std::size_t Size;
  std::uint8_t Take() {
    if (Size == 0) return 0;
    --Size;
    return *Data++;
  }
};

// 1: null; 2: length field 0 (the characters stay in place); 0, 3: as it is.
std::int32_t LengthFieldFor(int Shape, std::size_t Size) {
  return Shape == 2 ? 0 : static_cast<std::int32_t>(Size);
}

// Small offsets around 1 mostly, the ends of S and the extremes sometimes.
std::int32_t OffsetFor(std::uint8_t Code, std::int32_t Raw, std::int32_t N, std::int32_t M) {
  if (Code < 200) return static_cast<std::int32_t>(Code) - 8;
  switch (Code) {
    case 200:
      return INT_MIN;
    case 201:
      return INT_MAX;
    case 202:
      return N;
    case 203:
      return N + 1;
    case 204:
      return N - M + 1;
    case 205:
      return N - M + 2;
    case 255:
      return Raw;
    default:
      return static_cast<std::int32_t>(Code) - 208 + N / 2;
  }
}

[[noreturn]] void Fail(const char* Name, const char* What, std::int32_t Expected,
                       std::int32_t Got) {
  std::fprintf(stderr, "%s: %s (expected %d, got %d)\n", Name, What, Expected, Got);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TGuardedString SubPlace(MaxLength);
  static TGuardedString StrPlace(MaxLength);
  TInput In{Data, Size};
  const std::uint8_t Shapes = In.Take();
  const int SubShape = Shapes & 3;
  const int StrShape = (Shapes >> 2U) & 3;
  const bool SameString = (Shapes & 0x30U) == 0x30U;
  const std::uint8_t Split = In.Take();
  const std::uint8_t OffsetCode = In.Take();
  std::uint32_t Raw = 0;
  if (OffsetCode == 255) {
    for (int I = 0; I < 4; ++I) Raw = (Raw << 8U) | In.Take();
  }
  const std::string Rest(reinterpret_cast<const char*>(In.Data), In.Size);
  if (Rest.size() > MaxLength) return 0;
  const std::size_t SubSize = Rest.empty() ? 0 : Split % (Rest.size() + 1);
  const std::string_view SubChars = std::string_view(Rest).substr(0, SubSize);
  const std::string_view StrChars = std::string_view(Rest).substr(SubSize);
  const std::int32_t SubField = LengthFieldFor(SubShape, SubChars.size());
  const std::int32_t StrField = LengthFieldFor(StrShape, StrChars.size());
  const std::int32_t Offset =
      OffsetFor(OffsetCode, static_cast<std::int32_t>(Raw), StrField, SubField);

  const CountedString Str = StrShape == 1 ? nullptr : StrPlace.Place(StrChars, StrField);
  const CountedString Sub =
      SameString ? Str : (SubShape == 1 ? nullptr : SubPlace.Place(SubChars, SubField));
  const std::int32_t Expected = Skavix_Ref_a(Sub, Str, Offset);
  const auto Check = [&](const char* Name, CandidateFunction Function) {
    std::int32_t Got = 0;
    try {
      Got = Function(Sub, Str, Offset);
    } catch (const std::exception& Error) {
      Fail(Name, Error.what(), Expected, -1);
    }
    if (Got != Expected) Fail(Name, "wrong result", Expected, Got);
    if (StrShape != 1 && !StrPlace.Unchanged(StrChars, StrField)) {
      Fail(Name, "S written", Expected, Got);
    }
    if (!SameString && SubShape != 1 && !SubPlace.Unchanged(SubChars, SubField)) {
      Fail(Name, "SubStr written", Expected, Got);
    }
  };
  for (const TCandidateEntry& Entry : CandidateTable) Check(Entry.Name, Entry.Function);
  for (const TBaselineEntry& Entry : BaselineTable()) {
    if (Entry.KeepsContract && Entry.Available()) Check(Entry.Name, Entry.Function);
  }
  return 0;
}
