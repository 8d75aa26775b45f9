/*
 * Packs a series of doubles or a text into a short byte string and back, and turns bytes into
 * base64 text and back. Packing builds a payload in memory with PutVarint and PutDouble, and
 * Deflated puts a readable head before its zlib stream; unpacking goes the other way, Inflated
 * first and a TReader over what it returns. Nothing inside a payload is tagged, so PackedSeries
 * and UnpackedSeries must keep the same order of parts. A value that fails a check raises
 * EPreciseFileError.
 */
#include "results/PackedSeries.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string_view>

#include "results/PreciseFile.h"
#include "results/PreciseSamples.h"
#include "results/TextFile.h"

namespace {

// The first byte of a packed value.
enum class TPacking : unsigned char {
  // These numbers are stored as the first byte of each packed value, so changing one makes values
  // already stored unreadable.
  Ticks =
      1,   // ticks per second, calls per sample, the fewest ticks, the count, each over the fewest
  Ns = 2,  // the count, each sample's double
  Text = 3,  // the text
};

// Samples are noise around their level: their bytes repeat no strings, so
// Huffman codes alone pack them as small as deflate's searches do (within
// 2%), at a third of the time; a document's text has strings to find, and
// the quickest search finds them within 15% of the slowest, at a third of
// its time.
struct TDeflating {
  int Level;
  int Strategy;
};
constexpr TDeflating ForSamples = {1, Z_HUFFMAN_ONLY};
constexpr TDeflating ForText = {1, Z_DEFAULT_STRATEGY};

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02, as
// its low seven bits are 0x2C and 300 >> 7 is 2. Values below 128 take one byte, which is why
// ticks are stored over the fewest.
void PutVarint(std::string& Out, std::uint64_t Value) {
  while (Value >= 0x80U) {
    Out.push_back(static_cast<char>((Value & 0x7FU) | 0x80U));
    Value >>= 7U;
  }
  Out.push_back(static_cast<char>(Value));
}

// The bit pattern, lowest byte first whatever the machine's byte order, so that TReader::Double
// gives back exactly the same double.
void PutDouble(std::string& Out, double Value) {
  const auto Bits = std::bit_cast<std::uint64_t>(Value);
  for (unsigned Shift = 0; Shift < 64; Shift += 8) {
    Out.push_back(static_cast<char>((Bits >> Shift) & 0xFFU));
  }
}

// Reads a payload front to back; any read past its end is a damaged value.
class TReader {
 public:
  // Keeps a reference to Bytes, which must outlive the reader. From skips what the caller has
  // already looked at, such as the packing byte.
  TReader(const std::string& Bytes, std::size_t From, std::string Where)
      : Data(Bytes), At(From), Place(std::move(Where)) {}
  std::uint64_t Varint() {
    std::uint64_t Value = 0;
    for (unsigned Shift = 0;; Shift += 7) {
      // A 64-bit value needs at most ten bytes, shifts 0 to 63; an eleventh would shift past the
      // width of Value, which is undefined, so it is refused first.
      if (At >= Data.size() || Shift > 63) Damaged();
      const auto Byte = static_cast<unsigned char>(Data[At++]);
      Value |= static_cast<std::uint64_t>(Byte & 0x7FU) << Shift;
      if ((Byte & 0x80U) == 0) return Value;
    }
  }
  double Double() {
    if (Data.size() - At < 8) Damaged();
    std::uint64_t Bits = 0;
    for (unsigned Shift = 0; Shift < 64; Shift += 8) {
      Bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(Data[At++])) << Shift;
    }
    return std::bit_cast<double>(Bits);
  }
  [[nodiscard]] std::size_t Left() const { return Data.size() - At; }
  [[nodiscard]] std::size_t Position() const { return At; }
  [[noreturn]] void Damaged() const {
    throw EPreciseFileError(Place + ": packed samples that do not unpack");
  }

 private:
  const std::string& Data;
  std::size_t At;
  std::string Place;
};

// The packing byte, the payload's length and the payload deflated.
std::string Deflated(TPacking Packing, const std::string& Payload, TDeflating How) {
  // The same bound that Inflated applies, so nothing is written that could not be read back; it
  // also keeps the size within the uInt of avail_in.
  if (Payload.size() > MaxDocumentBytes) {
    throw EPreciseFileError("samples beyond what one packed value holds (256 MiB)");
  }
  std::string Out(1, static_cast<char>(Packing));
  // The length stays outside the deflated part: Inflated must know it before it can allocate the
  // output.
  PutVarint(Out, Payload.size());
  const std::size_t Head = Out.size();
  z_stream Stream{};
  if (deflateInit2(&Stream, How.Level, Z_DEFLATED, 15, 8, How.Strategy) != Z_OK) {
    throw EPreciseFileError("samples could not be packed (out of memory)");
  }
  // deflateBound needs the initialised stream. With room for the worst case, one deflate call with
  // Z_FINISH takes the whole payload, so any code but Z_STREAM_END is a failure.
  Out.resize(Head + deflateBound(&Stream, static_cast<uLong>(Payload.size())));
  // zlib declares its input pointer without const but does not write through it.
  Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Payload.data()));
  Stream.avail_in = static_cast<uInt>(Payload.size());
  Stream.next_out = reinterpret_cast<Bytef*>(Out.data() + Head);
  Stream.avail_out = static_cast<uInt>(Out.size() - Head);
  const int Code = deflate(&Stream, Z_FINISH);
  const std::size_t Written = Stream.total_out;
  deflateEnd(&Stream);
  if (Code != Z_STREAM_END) throw EPreciseFileError("samples could not be packed");
  Out.resize(Head + Written);
  return Out;
}

// The payload of a value packed as Packing, at most MaxDocumentBytes long.
std::string Inflated(const std::string& Packed, TPacking Packing, const std::string& Where) {
  // An empty value is refused before the reader, which starts at 1, touches any byte.
  TReader Reader(Packed, 1, Where);
  if (Packed.empty() || static_cast<TPacking>(Packed[0]) != Packing) Reader.Damaged();
  const std::uint64_t Length = Reader.Varint();
  // Checked before the allocation, so a damaged length cannot ask for more memory than the bound.
  if (Length > MaxDocumentBytes) Reader.Damaged();
  std::string Payload(Length, '\0');
  auto Size = static_cast<uLongf>(Length);
  const std::size_t From = Reader.Position();
  // Size goes in as the room and comes back as the bytes written; a stream that ends short of the
  // stated length is refused too.
  if (uncompress(reinterpret_cast<Bytef*>(Payload.data()), &Size,
                 reinterpret_cast<const Bytef*>(Packed.data() + From),
                 static_cast<uLong>(Packed.size() - From)) != Z_OK ||
      Size != Length) {
    Reader.Damaged();
  }
  return Payload;
}

}  // namespace

std::string PackedSeries(const std::vector<double>& SamplesNs, double CallsPerSample) {
  std::string Payload;
  if (const auto Ticks = SampleTicks(SamplesNs, CallsPerSample)) {
    // The fewest ticks are stored once and the others as what they exceed it by: 1200, 1203 and
    // 1207 become base 1200 and 0, 3, 7, one byte each. An empty series stores base 0 instead of
    // the starting maximum.
    std::int64_t Base = std::numeric_limits<std::int64_t>::max();
    for (const std::int64_t T : *Ticks) Base = std::min(Base, T);
    if (Ticks->empty()) Base = 0;
    Payload.reserve(24 + 3 * Ticks->size());
    PutVarint(Payload, static_cast<std::uint64_t>(PreciseSampleTicksPerSecond));
    PutDouble(Payload, CallsPerSample);
    PutVarint(Payload, static_cast<std::uint64_t>(Base));
    PutVarint(Payload, Ticks->size());
    for (const std::int64_t T : *Ticks) PutVarint(Payload, static_cast<std::uint64_t>(T - Base));
    return Deflated(TPacking::Ticks, Payload, ForSamples);
  }
  Payload.reserve(10 + 8 * SamplesNs.size());
  PutVarint(Payload, SamplesNs.size());
  for (const double Value : SamplesNs) PutDouble(Payload, Value);
  return Deflated(TPacking::Ns, Payload, ForSamples);
}

std::vector<double> UnpackedSeries(const std::string& Packed, const std::string& Where) {
  // Only the ticks byte is singled out; a text's byte, an unknown one or an empty value goes on as
  // Ns, and Inflated refuses it.
  const bool Ticks = !Packed.empty() && static_cast<TPacking>(Packed[0]) == TPacking::Ticks;
  const std::string Payload = Inflated(Packed, Ticks ? TPacking::Ticks : TPacking::Ns, Where);
  TReader Reader(Payload, 0, Where);
  std::vector<double> Out;
  if (Ticks) {
    if (Reader.Varint() != static_cast<std::uint64_t>(PreciseSampleTicksPerSecond)) {
      Reader.Damaged();
    }
    const double Calls = Reader.Double();
    const std::uint64_t Base = Reader.Varint();
    const std::uint64_t Count = Reader.Varint();
    // Each varint takes at least one byte, so a count above the bytes left is damaged; this is
    // found before Over is allocated.
    if (Count > Reader.Left() || Base > std::numeric_limits<std::int64_t>::max()) {
      Reader.Damaged();
    }
    std::vector<std::int64_t> Over(Count);
    for (std::int64_t& T : Over) {
      const std::uint64_t Value = Reader.Varint();
      if (Value > std::numeric_limits<std::int64_t>::max()) Reader.Damaged();
      T = static_cast<std::int64_t>(Value);
    }
    Out = SamplesOfTicks(Over, static_cast<std::int64_t>(Base), Calls, Where);
  } else {
    const std::uint64_t Count = Reader.Varint();
    // Dividing the bytes left, rather than multiplying Count by 8, cannot overflow.
    if (Count > Reader.Left() / 8) Reader.Damaged();
    Out.resize(Count);
    for (double& Value : Out) Value = Reader.Double();
    CheckSampleTimes(Out, Where);
  }
  // Bytes left over mean that the count and the payload disagree.
  if (Reader.Left() != 0) Reader.Damaged();
  return Out;
}

std::string PackedText(const std::string& Text) {
  return Deflated(TPacking::Text, Text, ForText);
}

std::string UnpackedText(const std::string& Packed, const std::string& Where) {
  return Inflated(Packed, TPacking::Text, Where);
}

namespace {

constexpr std::string_view Base64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's digit, 64 for one that is none.
constexpr std::array<unsigned char, 256> Base64Values = [] {
  std::array<unsigned char, 256> Values{};
  Values.fill(64);
  for (std::size_t K = 0; K < Base64Digits.size(); ++K) {
    Values.at(static_cast<unsigned char>(Base64Digits[K])) = static_cast<unsigned char>(K);
  }
  return Values;
}();

}  // namespace

std::string Base64Of(const std::string& Bytes) {
  std::string Out;
  Out.reserve((Bytes.size() + 2) / 3 * 4);
  for (std::size_t At = 0; At < Bytes.size(); At += 3) {
    const std::size_t Take = std::min<std::size_t>(3, Bytes.size() - At);
    std::uint32_t Group = 0;
    for (std::size_t K = 0; K < 3; ++K) {
      Group =
          (Group << 8U) | (K < Take ? static_cast<unsigned char>(Bytes[At + K]) : std::uint32_t{0});
    }
    for (std::size_t K = 0; K < 4; ++K) {
      // Take bytes fill Take + 1 digits and the rest is padding: the single byte 0x4D makes the
      // group 0x4D0000, digits 19 and 16, so "TQ==".
      Out.push_back(K <= Take ? Base64Digits[(Group >> (18U - 6U * K)) & 0x3FU] : '=');
    }
  }
  return Out;
}

std::string BytesOfBase64(const std::string& Text, const std::string& Where) {
  const auto Refuse = [&Where] {
    throw EPreciseFileError(Where + ": packed samples that are no base64 text");
  };
  if (Text.size() % 4 != 0) Refuse();
  std::string Out;
  Out.reserve(Text.size() / 4 * 3);
  for (std::size_t At = 0; At < Text.size(); At += 4) {
    std::uint32_t Group = 0;
    std::size_t Padding = 0;
    for (std::size_t K = 0; K < 4; ++K) {
      const char C = Text[At + K];
      std::uint32_t Digit = 0;
      // Padding counts only as the third or fourth character of the last group; elsewhere '=' has
      // no digit and is refused, as is a digit after padding.
      if (C == '=' && At + 4 == Text.size() && K >= 2) {
        ++Padding;
      } else {
        Digit = Base64Values[static_cast<unsigned char>(C)];
        if (Digit == 64 || Padding > 0) Refuse();
      }
      Group = (Group << 6U) | Digit;
    }
    // Each padding character stands for one byte less: "TQ==" has two, so only the top byte 0x4D
    // is put out.
    for (std::size_t K = 0; K < 3 - Padding; ++K) {
      Out.push_back(static_cast<char>((Group >> (16U - 8U * K)) & 0xFFU));
    }
  }
  return Out;
}
