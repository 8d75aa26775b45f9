/*
 * Builds the fixed benchmark tables, and completes, hashes and describes workloads of cases.
 * BuildBenchmarkWorkload empties both global tables and runs the pair builders one after another,
 * so a pair's number is simply its place in that sequence. For a workload of cases the caller adds
 * the cases and then calls Finish, which asks the reference routine for each answer and derives
 * the identity from the same tables. WorkloadNote and WorkloadName turn that identity into text.
 */
#include "measurement/Workload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "candidates/Candidates.h"

std::vector<TString> BenchSubStrings;
std::vector<TString> BenchStrings;

namespace {

// Count must not be negative: the cast would turn it into a huge size for reserve. Zero gives an
// empty string.
std::string Times(std::string_view Piece, int Count) {
  std::string Out;
  Out.reserve(Piece.size() * static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I) Out += Piece;
  return Out;
}

// Appends to both tables in one step, which keeps index j of one belonging to index j of the
// other.
void Add(const std::string& SubStr, const std::string& S) {
  BenchSubStrings.emplace_back(SubStr);
  BenchStrings.emplace_back(S);
}

// The 255-byte string 0x01 .. 0xFF, except that position 88, which would
// hold "X", holds "W": it has no upper-case "X" and "W" twice in a row.
std::string GeneratedL() {
  // The zero bytes are placeholders: the loop overwrites all 255, so byte K sits at index K - 1
  // and no NUL remains in the string.
  std::string L(255, '\0');
  for (int K = 1; K <= 255; ++K) L[static_cast<std::size_t>(K - 1)] = static_cast<char>(K);
  L[88 - 1] = 0x57;
  return L;
}

// Constructed during static initialization, like the two tables, so BuildBenchmarkWorkload must
// not be called from another file's static initializer, which could run earlier.
const std::string Contents =
    "The contents of this email and the attached file are for your exclusive use and should not "
    "be shared with others";

// Pairs 0 to 81. A number at the end of a line is the index of the pair on that line, counted from
// 0. Inserting or removing a pair renumbers all that follow and can move pairs across the boundary
// between the two sub-benchmarks.
void AddShortPairs() {
  Add("", "");
  Add("", "x");
  Add("", "X");
  Add("x", "");
  Add("X", "");
  Add("A", "B");
  Add("1", "2");
  Add("a", "B");
  Add("a", "b");
  Add("A", "b");
  Add("A", "BA");  // 10
  Add("a", "BA");
  Add("a", "ba");
  Add("a", "BA");
  Add("AB", "AB");
  Add("12", "12");
  Add("ab", "ab");
  Add("x", "ab");
  Add("X", "ab");
  Add("X", "AB");
  Add("x", "AB");  // 20
  Add("x", "abc");
  Add("4", "123");
  Add("X", "ABC");
  Add("c", "abc");
  Add("C", "ABC");
  Add("x", "abcde");
  Add("8", "12345");
  Add("X", "ABCDE");
  Add("e", "abcde");
  Add("e", "ABcde");  // 30
  Add("de", "abcde");
  Add("DE", "AbcDE");
  Add("x", "abcdef");
  Add("def", "abcdef");
  Add("456", "123456");
  Add("DEF", "abcdef");
  Add("DEF", "abcdefhjyttredsdfr");
  Add("def", "abcdefg");
  Add("def", "DEFabcdefghgtrfdews");
  Add("f", "abcdef");  // 40
  Add("f", "ABCDEef");
  Add("f", "abcdefghij");
  Add("x", "abcdefg");
  Add("g", "abcdefg");
  Add("aa", "bbcc");
  Add("AA", "BBCC");
  Add("ab", "ABCab");
  Add("ABCDEFG", "ABCDEFG");
  Add("abcdefg", "ABCDEFG");
  Add("ABCDEFGH", "ABCDEFGH");  // 50
  Add("ABCDEFGH", "abcdefgh");
  Add("ABCDEFGHI", "ABCDEFGHI");
  Add("abcdefghi", "abcdefghi");
  Add("ABCDEFGHIJ", "ABCDEFGHIJ");
  Add("abcdefghij", "abcdefghij");
  Add("ABCDEFGHIJG", "ABCDEFGHIJG");
  Add("abcdefghijk", "abcdefghijk");
  Add("ABCDEFGHIJGK", "ABCDEFGHIJGK");
  Add("abcdefghijk", "abcdefghijk");
  Add("ABCDEFGHIJGKL", "ABCDEFGHIJGKL");  // 60
  Add("abcdefghijkl", "abcdefghijkl");
  Add("ABCDEFGHIJGK", "ABCDEFGHIJGKL");
  Add("abcdefghijkl", "mmmabcdefghijkl");
  Add("1234567890", "aaaaaaaaa1234567890aaaaaaa");
  Add("BCDEFGHIJGK", "ABCDEFGHIJGKL");
  Add("abcdefghyuikl", "qqqqqqqqabcdefghyuiklqqqqqqqq");
  Add("BCDEFGHIJG", "ABCDEFGHIJGKL");
  Add("&&&&&&&&", "aaa&&&&&&&bbbbbb&&&&&&&&qqq");
  Add("CDEFGHIJG", "ABCDEFGHIJGKL");
  Add("1234", Times("9", 20) + "1234567");  // 70
  Add("CDEFGHIJ", "ABCDEFGHIJGKL");
  Add("cdefghij", "ABCDEFGHIJGKL");
  Add("DEFGHIJ", "ABCDEFGHIJGKL");
  Add("defghij", "abcdefghijkl");
  Add("DEFGHI", "ABCDEFGHIJGKL");
  Add("defghi", "abcdefghijkl");
  Add("EFGHI", "ABCDEFGHIJGKL");
  Add("efghi", "ABCDEFGHIJGKL");
  Add("123456789", "123456789");
  Add("EFGH", "ABCDEFGHIJGKL");  // 80
  Add("EFGH", "abcdefghijklmnop");
}

void AddLongPairsUpTo134() {
  Add("bcd", "abcd");  // 82
  Add("xxx", "abcde");
  Add("efg", "xxxxxxabcdefg");
  Add("yyy", "xxxxxxxabcdefg");
  Add("cd", "xxxxxxxxabcdefg");
  Add("yy", "xxxxxxxxabcdefg");
  Add("a", "abcdefg");
  Add("b", "abcdefg");
  Add("e", "abcdefg");  // 90
  Add("f", "abcdefg");
  Add("ef", "exexexexexef");
  Add("ab", "abcdefg");
  Add("bc", "abcdefg");
  Add("bc", "abdacdabdacdacdabcdefghijklmnopqrstuvw");
  Add("efg", "abcdefg");
  Add("fFDSDSDFG", "VDGHFGTTGhhfyrijjjsffFDSDSDFGGF8765453");
  Add("tryhfgd", "jdhdftwegdghgjkhgutryhfgdfwqedsdgd");
  Add("efg", "efefefefgef");
  Add("c.6", "Woman");  // 100
  Add("efg", "abcdefg");
  Add("efg", "xxxxxxxxxabcdefg");
  Add("Object", "DelphiObjectPascal");
  Add("e", Times("x", 20));
  Add("o W", "Hello World");
  Add("ey", "xxxexxxexxxxexxxxxxxxexx");
  Add("EY", "XXXeXXXXxxxEUDCFGreDFGGHGeyXXXXXEYhjsfjshfshgfGFGFGF");
  Add("ey", "xxxexxxexxxxe" + Times("x", 11) + "ey");
  Add("ens", "Marius Tovle Brandvensel");
  Add("ENS", "Marius Tovle Brandvensel");  // 110
  Add("ObjectPascalCox", "DelphiObjectPascalCompilerInlineAssembler");
  Add("language", "Pascal is a wonderfull programming language");
  Add("LANGUAGE", "Pascal is a wonderfull programming language");
  Add("TTTTTT", "A cow jumps over a pig because it is lazy etc.");
  // The first six bytes match at the start of each "ebcdef", but the "g" comes only after the
  // fifth copy, so the full match starts at byte 4 * 6 + 1 = 25.
  Add("ebcdefg", Times("ebcdef", 5) + "gebcdefebcdefebcdef");
  Add("111111111", Times("2", 33) + Times("1", 20) + Times("2", 16));
  Add("htyg", "AaAaAAaAaAaAaAAaAAaAAaAaaaaaAaaAAAAaaAAaAaAAaahtygCfdRewff");
  // The string is split around its \x escapes because such an escape takes in every hexadecimal
  // digit after it: "\xA7" written together with "abcdef" would be read as one oversized escape.
  // The compiler joins the pieces after reading the escapes.
  Add("1re dgfDG",
      "ABCDEFGHIJQRSLPYTESD!"
      "\x22"
      "#"
      "\xA4"
      "%&//())=?"
      "\x60"
      "\xA8"
      "-.,~"
      "\x7C"
      "}"
      "\x5D"
      "\x5B"
      "{$"
      "\xA3"
      "\x40"
      "\xBD"
      "\xA7"
      "abcdefghijklmnopqrst+uvw");
  // The run of three "3" at bytes 22 to 24 is a false start; the first eight in a row begin at
  // byte 39, after the 38 leading characters.
  Add("33333333",
      "11111234566778908765433356671234567890" + Times("3", 14) + "124689" + Times("0", 17));
  Add("file",
      "cfsrjilchwe6384582c0rsor+02807fXEA#"
      "\x22"
      "!#&P=(=NJ CW#GYIYR/R&VRDES45x21a1re dgfDGDGHHHHHHH");  // 120
  Add("GHHHHHHH",
      "cfsrjiGDRtyr5413276in9pn  GFYFYt tr6544221YFHTTTTTTTTDDDWWWWfkjcsefkwhn,mnfvgnhgbjrcsfhbvajf"
      "Worldlchwe6384582c0rsor+02807fXEA#"
      "\x22"
      "!#&P=(=NJ CW#GYIYR/R&VRDES45x21a1re dgfDGDGHHHHHHH");
  // Pairs 122 to 124 have one word in capitals on one side only (CONTENTS, EMAIL, ATTACHED).
  // Compared byte for byte, none of them matches, however long the common beginning is.
  Add("The CONTENTS of this email and the attached file are for your exclusive use and should not "
      "be shared with others",
      Contents);
  Add(Contents,
      "XThe contents of this EMAIL and the attached file are for your exclusive use and should not "
      "be shared with others");
  Add("The contents of this email and the ATTACHED file are for your exclusive use and should not "
      "be shared with others " +
          Contents,
      "X" + Contents + " X" + Contents);
  // Each of the 81 groups agrees in "AB" and fails on the third byte, so S, 243 bytes long, is
  // searched to its end without a match. The next pair has the same length and the same pattern in
  // mixed case.
  Add("ABC", Times("ABX", 81));
  Add("abc", "abx" + Times("ABX", 5) + "abxABXABXABXABXabxABXABXABXABXabx" + Times("ABX", 8) +
                 "abx" + Times("ABX", 55));
  Add("ABCDEFG",
      "xxxxCDEFABCDEfabCDEFABCDEFABCDEFabcDEFABCdefABCDEFabcDEFABCDEFABCDEFabcdefABCDEFABCdef" +
          Times("ABCDEF", 27) + "ABCDefg");
  // Nine bytes agree at the start of each of the 28 groups, but the "J" follows only the last one:
  // the match starts at byte 27 * 9 + 1 = 244 and ends with S at byte 253.
  Add("ABCDEFGHIJ", Times("ABCDEFGHI", 28) + "J");
  Add("abcdefghij",
      "abCDEFghIABCdefGHIABcdefGHIABCDEFGHIabcdefGHIABCDEFGHIABCDEFGHIABCDEFGHIabcdefghi" +
          Times("ABCDEFGHI", 19) + "J");
  Add("ABCdefGHIABCDEFGHIABCDEFGHIABCDEFGHIABCDEFGHIAB", Times("ABCDEFGHI", 28) + "J");  // 130
  Add("abcdefghijklmnopqrs", "abcDEFGHIABCabcdefghijklmnopqrs" + Times("CDEFGHIAB", 18) +
                                 "CDFGHIAadsfwgtryujgjkotjhgdqerwdfstgrhyjuikhjhtfgefdrrwhh");
  Add(Times("1", 31), Times("3", 10) + Times("2", 34) + Times("1", 31) + Times("9", 23));
  Add(Times("?", 21), Times("3", 10) + "222222222??" + Times("2", 23) + Times("1", 31) + "9999999" +
                          Times("?", 21));
  Add("ABCDEFGhijKLMNOPQRSTUVWXYZ",
      "lhfgRgjfjrt424189GVGDg65kl"
      "\xE6"
      "kloytysweaweq1234sgfcnbjhg%"
      "\xA4"
      "%"
      "\xA4"
      "YVJVFHS#DSWERFHJOUYFDEQA"
      "\x22"
      "!E/&())JLPJVGDCXXSNBVCXDAZSERTGBAFDSVXXDAZDSAABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// Pairs 135 to 138: a short and a long substring in nine copies of G followed
// by the short one; built from L, then from its case-swapped form.
void AddGeneratedPairs(const std::string& G) {
  // S is 9 * 255 + 9 = 2304 bytes long. Tail first occurs at byte 2296, behind all nine copies: L
  // has no "X" at all, and the swapped form has "XYZ" followed by "{" where Tail needs "W". The
  // second substring is 2 * 255 + 3 = 513 bytes long and matches from byte 7 * 255 + 1 = 1786, the
  // only start where two whole copies are followed by "XYZ".
  const std::string Tail = "XYZWQABGH";
  const std::string S = Times(G, 9) + Tail;
  Add(Tail, S);
  Add(G + G + "XYZ", S);
}

// Pairs 139 to 164, mostly long runs of one byte. Some share nothing with their substring, some
// equal it, and in others the match comes just behind the run: "AB" after 82 times "A" and a "B"
// is found at byte 82.
void AddLongPairsFrom139() {
  Add("AAAA", Times("B", 73));
  Add("aaaa", Times("b", 74));  // 140
  Add("AA", Times("B", 78));
  Add("aa", Times("b", 78));
  Add("11", Times("2", 79));
  Add("11111", Times("2", 81) + "1111111");
  Add(Times("A", 83), Times("A", 83));
  Add(Times("a", 83), Times("a", 83));
  Add(Times("1", 83), Times("1", 83));
  Add(Times("!", 87), Times("!", 131));
  Add("9", Times("1", 49) + "9");
  Add("19", Times("1", 59) + "9");  // 150
  Add("191", Times("1", 64) + "91111111");
  Add("AB", Times("A", 82) + "B");
  Add("bfgtra", Times("a", 82) + "bfgtraaaaaa");
  Add("BAVHjytfDe", Times("A", 82) + "BABAVHjytfDeaaaa");
  Add("b", Times("a", 82) + "ba");
  Add("BC", Times("A", 82) + "BCAA");
  Add("bc", Times("a", 82) + "bcaa");
  Add("Bx", Times("A", 82) + "BXAAA");
  Add("bXYX", Times("a", 82) + "bXYXaaa");
  Add("ABCDEF", Times("ABCDE", 17) + "F");  // 160
  Add("abcdef", Times("abcde", 17) + "f");
  Add("12345", Times("1234", 19) + "12312312312121212345");
  Add("ABCDEFGHIJ",
      "AABabCABCDABCDEABCdefABCDEFGABCDEFGHABCDEFGHxIABCDEfghxIABCDEFxGHIABCDxEFGHIABCDEFGHIJ" +
          Times("x", 17));
  // S contains no "l", so each of the nine groups agrees in eleven bytes and fails on the twelfth.
  Add("abcdefghijkl", Times("z", 16) + Times("abcdefghijk", 9));
}

}  // namespace

TString SwapCase(std::string_view S) {
  std::string Out;
  Out.reserve(S.size());
  for (const char C : S) {
    const auto B = static_cast<unsigned char>(C);
    // Tests the two ASCII ranges directly, so the locale has no influence and bytes from 0x80 up
    // stay as they are. Upper and lower case lie 0x20 apart (0x41 "A", 0x61 "a"), and swapping
    // twice restores the input.
    if (B >= 0x41 && B <= 0x5A) {
      Out += static_cast<char>(B + 0x20);
    } else if (B >= 0x61 && B <= 0x7A) {
      Out += static_cast<char>(B - 0x20);
    } else {
      Out += C;
    }
  }
  return TString(Out);
}

void BuildBenchmarkWorkload() {
  // Clearing destroys the old strings, so no pass may be running and no pointer into the tables
  // may be kept across a rebuild.
  BenchSubStrings.clear();
  BenchStrings.clear();
  BenchSubStrings.reserve(WorkloadPairCount);
  BenchStrings.reserve(WorkloadPairCount);
  // The order of these calls sets the pair numbers: 82 short pairs, 53 long ones, twice 2
  // generated ones and 26 more make 165. WorkloadPairCount merely sizes the reservation.
  AddShortPairs();
  AddLongPairsUpTo134();
  const std::string L = GeneratedL();
  AddGeneratedPairs(L);
  const TString M = SwapCase(L);
  AddGeneratedPairs(std::string(M.View()));
  AddLongPairsFrom139();
}

// Expected, Lines and the identity are left untouched, so they are out of date until Finish runs
// again.
void TWorkload::Add(std::string_view SubStr, std::string_view S, std::int32_t Offset) {
  SubStrings.emplace_back(SubStr);
  Strings.emplace_back(S);
  Offsets.push_back(Offset);
}

namespace {

TLengthSpread SpreadOf(const std::vector<TString>& Texts) {
  TLengthSpread Spread;
  // Without this return, front, back and the division below would work on an empty list; all
  // figures stay 0 instead.
  if (Texts.empty()) return Spread;
  std::vector<std::int64_t> Lengths;
  Lengths.reserve(Texts.size());
  double Sum = 0.0;
  for (const TString& Text : Texts) {
    Lengths.push_back(Text.Length());
    Sum += static_cast<double>(Text.Length());
  }
  std::sort(Lengths.begin(), Lengths.end());
  Spread.Min = Lengths.front();
  Spread.Max = Lengths.back();
  // Four lengths give index 1, five give index 2. For 3, 8, 20 and 55 the median is 8, while the
  // mean is 21.5.
  Spread.Median = Lengths[(Lengths.size() - 1) / 2];
  Spread.Mean = Sum / static_cast<double>(Lengths.size());
  return Spread;
}

}  // namespace

// Recomputes everything from the case tables, so it may be called again after further cases; the
// name in the identity is kept.
void TWorkload::Finish() {
  Expected.clear();
  Expected.reserve(Strings.size());
  int Matches = 0;
  for (std::size_t K = 0; K < Strings.size(); ++K) {
    Expected.push_back(Skavix_Ref_a(SubStrings[K].Value(), Strings[K].Value(), Offsets[K]));
    // An answer of 0 means that the reference found no match.
    if (Expected.back() != 0) ++Matches;
  }
  // A caller that recorded no lines gets 0 for every case; if the count differs, existing entries
  // keep their places and the list is cut or padded with 0.
  if (Lines.size() != Strings.size()) Lines.resize(Strings.size(), 0);
  Identity.Cases = Count();
  Identity.Hash = WorkloadHash(*this);
  Identity.SLength = SpreadOf(Strings);
  Identity.SubStrLength = SpreadOf(SubStrings);
  // The guard avoids 0 / 0, which would give NaN for a workload without cases.
  Identity.MatchShare = Strings.empty() ? 0.0 : static_cast<double>(Matches) / Count();
}

// Covers substrings, strings and offsets in case order, but not the name, Lines or Expected:
// renaming a workload keeps its hash, reordering differing cases is meant to change it.
std::string WorkloadHash(const TWorkload& Workload) {
  std::uint64_t Hash = 0xcbf29ce484222325ULL;
  const auto Mix = [&Hash](const void* Data, std::size_t Size) {
    const auto* Bytes = static_cast<const unsigned char*>(Data);
    for (std::size_t I = 0; I < Size; ++I) {
      // FNV-1a mixes the byte in before multiplying; exchanging the two steps gives a different
      // hash and breaks comparison with recorded ones.
      Hash ^= Bytes[I];
      Hash *= 0x100000001b3ULL;
    }
  };
  const auto MixNumber = [&Mix](std::int64_t Value) {
    unsigned char Bytes[8];
    // Shifting writes the lowest byte first on every machine, whatever its own byte order: 258
    // becomes 02 01 and six zeros. A negative offset is sign-extended, so -1 becomes eight bytes
    // of FF.
    for (int I = 0; I < 8; ++I) Bytes[I] = static_cast<unsigned char>(Value >> (8 * I));
    Mix(Bytes, sizeof Bytes);
  };
  for (std::size_t K = 0; K < Workload.Strings.size(); ++K) {
    for (const TString* Text : {&Workload.SubStrings[K], &Workload.Strings[K]}) {
      const std::string_view View = Text->View();
      // The length goes in ahead of the bytes to mark where each text ends; otherwise the pairs
      // "ab", "c" and "a", "bc" would feed in the same bytes.
      MixNumber(static_cast<std::int64_t>(View.size()));
      Mix(View.data(), View.size());
    }
    MixNumber(Workload.Offsets[K]);
  }
  // Sixteen digits and the terminating NUL. The format pads with leading zeros, so the text has
  // the same width for every hash.
  char Text[17];
  std::snprintf(Text, sizeof Text, "%016llx", static_cast<unsigned long long>(Hash));
  return Text;
}

std::string WorkloadNote(const TWorkloadIdentity& Identity) {
  const auto Spread = [](const TLengthSpread& Lengths) {
    return std::to_string(Lengths.Min) + " to " + std::to_string(Lengths.Max) + " bytes (median " +
           std::to_string(Lengths.Median) + ")";
  };
  return "Workload " + Identity.Name + ": " + std::to_string(Identity.Cases) + " cases (hash " +
         Identity.Hash + "), S " + Spread(Identity.SLength) + ", SubStr " +
         Spread(Identity.SubStrLength) + ", " +
         std::to_string(static_cast<int>(std::lround(Identity.MatchShare * 100.0))) +
         "% with a match; SubBench1 is its first half, SubBench2 its second.";
}

// A missing identity, not an empty name, stands for the fixed workload.
std::string WorkloadName(const std::optional<TWorkloadIdentity>& Workload) {
  return Workload ? "the workload " + Workload->Name + " (" + std::to_string(Workload->Cases) +
                        " cases, " + Workload->Hash + ")"
                  : std::string("the fixed workload");
}
