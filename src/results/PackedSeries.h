// How a precise run's samples are kept packed, in its file (as base64 text)
// and in the database (as bytes): one value per series, the counter's ticks
// over the series' fewest as variable-length integers, Huffman-coded; and a
// document's text deflated. Each value starts with a byte saying its packing
// and the length it unpacks to, so that a reader refuses what it does not
// know and never unpacks beyond a bound. Errors are EPreciseFileError
// (results/PreciseFile.h).
#pragma once

#include <string>
#include <vector>

// Samples in ns per call, with the calls of one sample (ticks where every
// sample reads back exactly from them, else the ns themselves).
std::string PackedSeries(const std::vector<double>& SamplesNs, double CallsPerSample);
// Raises EPreciseFileError for bytes that do not unpack, naming Where.
std::vector<double> UnpackedSeries(const std::string& Packed, const std::string& Where);

// A text deflated, and back.
std::string PackedText(const std::string& Text);
std::string UnpackedText(const std::string& Packed, const std::string& Where);

// Bytes as base64 text (RFC 4648, with padding), and back.
std::string Base64Of(const std::string& Bytes);
std::string BytesOfBase64(const std::string& Text, const std::string& Where);
