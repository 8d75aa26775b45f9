// Tables and prose for a reader at a terminal, fitted to its width. A table
// that fits, and every table written to a pipe or a file (width 0), keeps one
// line per row. One that does not fit first wraps its headings where they
// are wider than their column's cells, then wraps each row by design: the
// columns that do not fit on a row's first line continue on the next ones,
// indented, each column at the same place in every row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TTableLayout {
  std::vector<bool> RightAligned;      // per column; a column not named is left-aligned
  std::vector<std::size_t> MinWidths;  // per column; a column not named has none
  std::string Gap = "  ";
  std::size_t Indent = 4;  // of a row's continuation lines
  // A prefix the first column's cells lose when the table does not fit
  // (a line over the table says so), e.g. "Skavix_".
  std::string NamePrefix;
};

// The width the console's tables are fitted to (0: no limit). main sets it
// once: the terminal's columns when the result goes to one.
void SetConsoleWidth(int Columns);
[[nodiscard]] int ConsoleWidth();
// The columns of the terminal on standard output; 0 when it is none.
[[nodiscard]] int StandardOutputColumns();

// Characters on the screen (UTF-8 sequences count once).
[[nodiscard]] std::size_t DisplayWidth(std::string_view Text);

// Cell filled with blanks to Width characters on the screen, after it
// (PadRight) or before it (PadLeft); a cell as wide or wider stays as it is.
[[nodiscard]] std::string PadRight(const std::string& Cell, std::size_t Width);
[[nodiscard]] std::string PadLeft(const std::string& Cell, std::size_t Width);

// Header and the Given rows as aligned columns, no blanks at the ends of
// lines; a row may have fewer cells than the header, and a row of one cell
// (of a table of more columns) is a note that spans the table.
[[nodiscard]] std::string FitTable(const std::vector<std::string>& Header,
                                   const std::vector<std::vector<std::string>>& Given,
                                   const TTableLayout& Layout, int Width);

// Header and Rows as a Markdown table, each cell as it is.
[[nodiscard]] std::string MarkdownTableOf(const std::vector<std::string>& Header,
                                          const std::vector<std::vector<std::string>>& Rows);

// Text's lines, each longer than Width on a terminal (tabs stop at every
// eighth column) broken between words, the continuation lines indented by
// Indent (Width 0: Text as it is).
[[nodiscard]] std::string FitProse(const std::string& Text, int Width, std::size_t Indent = 2);
