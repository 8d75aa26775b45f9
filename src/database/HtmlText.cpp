/*
 * Builds the report's small text pieces. The link functions rest on the others: the target goes
 * through HtmlIdPart and the visible tag through HtmlEscaped.
 */
#include "database/HtmlText.h"

#include <array>
#include <cstdio>

// One pass over the input, so the ampersands it writes are not escaped again.
std::string HtmlEscaped(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    switch (C) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '"':
        Out += "&quot;";
        break;
      case '\'':
        Out += "&#39;";
        break;
      default:
        Out += C;
    }
  }
  return Out;
}

// Works by bytes: "A b/c" gives "A.b.c", and a two-byte UTF-8 letter gives two dots.
std::string HtmlIdPart(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    const bool Plain = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
                       C == '-' || C == '_';
    Out += Plain ? C : '.';
  }
  return Out;
}

std::string HtmlFixed(double Value, int Decimals) {
  std::array<char, 64> Buffer{};
  std::snprintf(Buffer.data(), Buffer.size(), "%.*f", Decimals, Value);
  return Buffer.data();
}

std::string HtmlRunLink(std::int64_t RunId) {
  return "<a href=\"#run-" + std::to_string(RunId) + "\">run " + std::to_string(RunId) + "</a>";
}

// The row's id must be made with HtmlIdPart too, or the link misses it.
std::string HtmlMachineLink(const std::string& Tag) {
  return "<a href=\"#machine-" + HtmlIdPart(Tag) + "\">" + HtmlEscaped(Tag) + "</a>";
}
