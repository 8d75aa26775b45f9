// The packing of samples and texts that files and the database keep: every
// series comes back to the bit, and bytes that are not a packed value (or
// text that is no base64) are refused, never unpacked beyond their bound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "results/PackedSeries.h"
#include "results/PreciseFile.h"

namespace {

// ns per call of a sample of Ticks ticks over Calls calls, as the sampler computes it.
double NsOf(std::int64_t Ticks, double Calls) {
  return static_cast<double>(Ticks) / 1e9 * 1e9 / Calls;
}

std::vector<double> FromTicks(const std::vector<std::int64_t>& Ticks, double Calls) {
  std::vector<double> Out;
  Out.reserve(Ticks.size());
  for (const std::int64_t T : Ticks) Out.push_back(NsOf(T, Calls));
  return Out;
}

TEST(PackedSeries, EverySeriesComesBackToTheBit) {
  const struct {
    const char* What;
    std::vector<double> Samples;
    double Calls;
  } Cases[] = {
      {"none", {}, 3280.0},
      {"one", FromTicks({20117}, 3280.0), 3280.0},
      {"ticks with a slow one", FromTicks({20117, 19880, 19880, 45000, 20001}, 3280.0), 3280.0},
      {"ticks beyond 32 bits", FromTicks({5000000000LL, 5000000001LL, 4999999999LL}, 581.0), 581.0},
      // Not from whole ticks: kept as the doubles they are.
      {"ns of no ticks", {6.103658536585366, 1.0 / 3.0, 7.25}, 3280.0},
      {"no calls known", {6.1, 6.2}, 0.0},
  };
  for (const auto& Case : Cases) {
    const std::vector<double> Back = UnpackedSeries(PackedSeries(Case.Samples, Case.Calls), "t");
    ASSERT_EQ(Back.size(), Case.Samples.size()) << Case.What;
    for (std::size_t K = 0; K < Back.size(); ++K) {
      EXPECT_EQ(Back[K], Case.Samples[K]) << Case.What << " sample " << K;
    }
  }
  const std::string Text = R"({"rounds": 3393, "calibration": [82293.0, 81482.0]})";
  EXPECT_EQ(UnpackedText(PackedText(Text), "t"), Text);
  // Base64 of every length modulo 3 and of every byte value.
  std::string Bytes;
  for (int K = 0; K < 256; ++K) Bytes.push_back(static_cast<char>(K));
  for (const std::size_t Length : {0, 1, 2, 3, 4, 5, 256}) {
    const std::string Part = Bytes.substr(0, Length);
    EXPECT_EQ(BytesOfBase64(Base64Of(Part), "t"), Part) << Length;
  }
  EXPECT_EQ(Base64Of("Ma"), "TWE=");
  for (const char* Bad : {"TWE", "TW=E", "T!E=", "TWE=TWE=", "===="}) {
    EXPECT_THROW(BytesOfBase64(Bad, "t"), EPreciseFileError) << Bad;
  }
}

TEST(PackedSeries, ASeriesOfTicksTakesAboutTwoBytesASample) {
  // 20,000 ticks give or take a few hundred, as a loaded machine measures.
  std::vector<std::int64_t> Ticks;
  Ticks.reserve(10000);
  std::uint64_t State = 1;
  for (int K = 0; K < 10000; ++K) {
    State = State * 6364136223846793005ULL + 1442695040888963407ULL;
    Ticks.push_back(20000 + static_cast<std::int64_t>((State >> 33U) % 600U));
  }
  EXPECT_LT(PackedSeries(FromTicks(Ticks, 3280.0), 3280.0).size(), 2U * Ticks.size());
}

TEST(PackedSeries, BytesThatAreNoPackedValueAreRefused) {
  const std::string Good = PackedSeries(FromTicks({20117, 19880, 20001}, 3280.0), 3280.0);
  std::string Bomb = Good;
  Bomb.replace(1, 1, std::string("\xFF\xFF\xFF\xFF\x7F", 5));  // says it unpacks to 32 GiB
  std::string Flipped = Good;
  Flipped.back() = static_cast<char>(Flipped.back() ^ 0x55);
  const struct {
    const char* What;
    std::string Bytes;
  } Cases[] = {
      {"empty", ""},
      {"an unknown packing", std::string("\x09") + Good.substr(1)},
      {"cut short", Good.substr(0, Good.size() - 3)},
      {"a damaged stream", Flipped},
      {"beyond the bound", Bomb},
      {"a text where samples are", PackedText("[1, 2, 3]")},
      // Ticks that give no time: a sample of 0 ns.
      {"no measurement", PackedSeries({0.0}, 0.0)},
  };
  for (const auto& Case : Cases) {
    try {
      UnpackedSeries(Case.Bytes, "stored run 7");
      ADD_FAILURE() << Case.What << ": unpacked";
    } catch (const EPreciseFileError& Error) {
      EXPECT_NE(std::string(Error.what()).find("stored run 7"), std::string::npos)
          << Case.What << ": " << Error.what();
    }
  }
  EXPECT_THROW(UnpackedText(Good, "t"), EPreciseFileError);
}

}  // namespace
