#include "reporting/ConsoleTable.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace {

int Fitted = 0;

// The words of Text; a bracketed group ("[95% CI]", "[6.651, 6.686]") is one.
std::vector<std::string> Words(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream In(Text);
  std::string Word;
  int Open = 0;
  while (In >> Word) {
    if (Open > 0) {
      Result.back() += " " + Word;
    } else {
      Result.push_back(Word);
    }
    for (const char C : Word) Open += C == '[' ? 1 : C == ']' ? -1 : 0;
    Open = std::max(Open, 0);
  }
  return Result;
}

// Text broken between words into lines of at most Width (a longer word
// stands alone).
std::vector<std::string> WrapWords(const std::string& Text, std::size_t Width) {
  std::vector<std::string> Lines;
  std::string Line;
  for (const std::string& Word : Words(Text)) {
    if (!Line.empty() && DisplayWidth(Line) + 1 + DisplayWidth(Word) > Width) {
      Lines.push_back(Line);
      Line.clear();
    }
    Line += (Line.empty() ? "" : " ") + Word;
  }
  if (!Line.empty() || Lines.empty()) Lines.push_back(Line);
  return Lines;
}

// The blanks that fill Cell to Width.
std::string Fill(const std::string& Cell, std::size_t Width) {
  const std::size_t Have = DisplayWidth(Cell);
  return std::string(Have < Width ? Width - Have : 0, ' ');
}

void TrimEnd(std::string& Line) {
  while (!Line.empty() && Line.back() == ' ') Line.pop_back();
}

std::size_t Sum(const std::vector<std::size_t>& Widths, std::size_t Gap) {
  std::size_t Total = 0;
  for (const std::size_t W : Widths) Total += W;
  return Total + (Widths.empty() ? 0 : Gap * (Widths.size() - 1));
}

}  // namespace

void SetConsoleWidth(int Columns) {
  Fitted = Columns > 0 ? Columns : 0;
}

int ConsoleWidth() {
  return Fitted;
}

int StandardOutputColumns() {
  if (isatty(STDOUT_FILENO) != 1) return 0;
  winsize Size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0) return Size.ws_col;
  return 80;
}

std::size_t DisplayWidth(std::string_view Text) {
  std::size_t Count = 0;
  for (const char C : Text) Count += (static_cast<unsigned char>(C) & 0xC0U) != 0x80U ? 1 : 0;
  return Count;
}

std::string PadRight(const std::string& Cell, std::size_t Width) {
  return Cell + Fill(Cell, Width);
}

std::string PadLeft(const std::string& Cell, std::size_t Width) {
  return Fill(Cell, Width) + Cell;
}

namespace {

// The widest cell of each column (at least its minimum).
std::vector<std::size_t> CellWidths(std::size_t Columns,
                                    const std::vector<std::vector<std::string>>& Rows,
                                    const TTableLayout& Layout) {
  std::vector<std::size_t> Cells(Columns, 0);
  for (std::size_t K = 0; K < Columns && K < Layout.MinWidths.size(); ++K) {
    Cells[K] = Layout.MinWidths[K];
  }
  for (const std::vector<std::string>& Row : Rows) {
    if (Row.size() == 1 && Columns > 1) continue;  // a note under a row spans the table
    for (std::size_t K = 0; K < Row.size() && K < Columns; ++K) {
      Cells[K] = std::max(Cells[K], DisplayWidth(Row[K]));
    }
  }
  return Cells;
}

// Heading on as few lines as fit Room (a word longer than it stands alone).
std::vector<std::string> WrapHeading(const std::string& Heading, std::size_t Room) {
  std::size_t Longest = 0;
  for (const std::string& Word : Words(Heading)) Longest = std::max(Longest, DisplayWidth(Word));
  return WrapWords(Heading, std::max(Room, Longest));
}

// The first cells of Rows without Prefix; the line over the table that says
// so, or nothing where no cell had it.
std::string DropNamePrefix(std::vector<std::vector<std::string>>& Rows, const std::string& Prefix) {
  bool Dropped = false;
  for (std::vector<std::string>& Row : Rows) {
    if (!Row.empty() && Row[0].starts_with(Prefix)) {
      Row[0].erase(0, Prefix.size());
      Dropped = true;
    }
  }
  return Dropped ? "(names without their prefix " + Prefix + ")\n" : "";
}

// Each column's heading lines and width, and the line over the table.
struct TColumnFit {
  std::vector<std::vector<std::string>> Headings;
  std::vector<std::size_t> Widths;
  std::string Note;
};

// The columns as wide as their cells and headings. Where that is wider than
// Width, the first cells lose the layout's name prefix (Rows changes), and
// then a heading wider than its cells goes onto more lines.
TColumnFit FitColumns(const std::vector<std::string>& Header,
                      std::vector<std::vector<std::string>>& Rows, const TTableLayout& Layout,
                      int Width) {
  const std::size_t Columns = Header.size();
  const auto Fits = [&Layout, Width](const std::vector<std::size_t>& Widths) {
    return Width <= 0 || Sum(Widths, Layout.Gap.size()) <= static_cast<std::size_t>(Width);
  };
  TColumnFit Fit{std::vector<std::vector<std::string>>(Columns), {}, ""};
  std::vector<std::size_t> Cells;
  const auto Natural = [&] {
    Cells = CellWidths(Columns, Rows, Layout);
    Fit.Widths.assign(Columns, 0);
    for (std::size_t K = 0; K < Columns; ++K) {
      Fit.Widths[K] = std::max(Cells[K], DisplayWidth(Header[K]));
    }
  };
  Natural();
  if (!Fits(Fit.Widths) && !Layout.NamePrefix.empty()) {
    // A prefix every reader knows goes, said once.
    Fit.Note = DropNamePrefix(Rows, Layout.NamePrefix);
    Natural();
  }
  for (std::size_t K = 0; K < Columns; ++K) Fit.Headings[K] = {Header[K]};
  if (Fits(Fit.Widths)) return Fit;
  for (std::size_t K = 0; K < Columns; ++K) {
    if (DisplayWidth(Header[K]) <= Cells[K]) continue;
    Fit.Headings[K] = WrapHeading(Header[K], Cells[K]);
    Fit.Widths[K] = Cells[K];
    for (const std::string& Line : Fit.Headings[K])
      Fit.Widths[K] = std::max(Fit.Widths[K], DisplayWidth(Line));
  }
  return Fit;
}

// The columns of each line of a row: all on one, or as many as fit Width.
std::vector<std::vector<std::size_t>> LineSegments(const std::vector<std::size_t>& Widths,
                                                   const TTableLayout& Layout, int Width) {
  const std::size_t Gap = Layout.Gap.size();
  std::vector<std::vector<std::size_t>> Lines(1);
  std::size_t Used = 0;
  for (std::size_t K = 0; K < Widths.size(); ++K) {
    std::vector<std::size_t>& Segment = Lines.back();
    const std::size_t Need = (Segment.empty() ? 0 : Gap) + Widths[K];
    if (Width > 0 && !Segment.empty() && Used + Need > static_cast<std::size_t>(Width)) {
      Lines.push_back({K});
      Used = Layout.Indent + Widths[K];
      continue;
    }
    Segment.push_back(K);
    Used += Need;
  }
  return Lines;
}

}  // namespace

std::string FitTable(const std::vector<std::string>& Header,
                     const std::vector<std::vector<std::string>>& Given, const TTableLayout& Layout,
                     int Width) {
  const std::size_t Columns = Header.size();
  const auto Right = [&Layout](std::size_t K) {
    return K < Layout.RightAligned.size() && Layout.RightAligned[K];
  };
  std::vector<std::vector<std::string>> Rows = Given;
  const TColumnFit Fit = FitColumns(Header, Rows, Layout, Width);
  const std::vector<std::vector<std::string>>& Headings = Fit.Headings;
  const std::vector<std::size_t>& Widths = Fit.Widths;
  const std::vector<std::vector<std::size_t>> Segments = LineSegments(Widths, Layout, Width);
  const auto LineOf = [&](std::size_t S, const std::vector<std::string>& RowCells) {
    std::string Line(S == 0 ? 0 : Layout.Indent, ' ');
    for (std::size_t I = 0; I < Segments[S].size(); ++I) {
      const std::size_t K = Segments[S][I];
      const std::string Cell = K < RowCells.size() ? RowCells[K] : std::string();
      Line += (I == 0 ? "" : Layout.Gap) +
              (Right(K) ? PadLeft(Cell, Widths[K]) : PadRight(Cell, Widths[K]));
    }
    TrimEnd(Line);
    return Line;
  };
  std::ostringstream Out;
  Out << Fit.Note;
  std::size_t HeadingLines = 1;
  for (const auto& Lines : Headings) HeadingLines = std::max(HeadingLines, Lines.size());
  for (std::size_t S = 0; S < Segments.size(); ++S) {
    for (std::size_t L = 0; L < HeadingLines; ++L) {
      std::vector<std::string> Line(Columns);
      for (std::size_t K = 0; K < Columns; ++K) {
        // Headings stand at the bottom of their lines, over the cells.
        const std::size_t Skip = HeadingLines - Headings[K].size();
        if (L >= Skip) Line[K] = Headings[K][L - Skip];
      }
      const std::string Text = LineOf(S, Line);
      if (!Text.empty() && Text.find_first_not_of(' ') != std::string::npos) Out << Text << '\n';
    }
  }
  for (const std::vector<std::string>& Row : Rows) {
    if (Row.size() == 1 && Columns > 1) {
      Out << FitProse(Row[0], Width, Layout.Indent) << '\n';
      continue;
    }
    for (std::size_t S = 0; S < Segments.size(); ++S) {
      const std::string Text = LineOf(S, Row);
      // A row's continuation with nothing in it (a failed candidate's) is left out.
      if (S == 0 || Text.find_first_not_of(' ') != std::string::npos) Out << Text << '\n';
    }
  }
  return Out.str();
}

namespace {

// The column after Text on a terminal when it starts at column Start: tabs
// stop at every eighth column, UTF-8 sequences count once.
std::size_t ShownEnd(std::string_view Text, std::size_t Start) {
  std::size_t Column = Start;
  for (const char C : Text) {
    if (C == '\t') {
      Column = (Column / 8 + 1) * 8;
    } else if ((static_cast<unsigned char>(C) & 0xC0U) != 0x80U) {
      ++Column;
    }
  }
  return Column;
}

}  // namespace

std::string FitProse(const std::string& Text, int Width, std::size_t Indent) {
  if (Width <= 0) return Text;
  const auto Limit = static_cast<std::size_t>(Width);
  std::string Result;
  std::istringstream In(Text);
  std::string Line;
  bool First = true;
  while (std::getline(In, Line)) {
    if (!First) Result += '\n';
    First = false;
    // The line's own leading blanks stay; its continuations go further in.
    const std::size_t Lead = std::min(Line.find_first_not_of(' '), Line.size());
    const std::string More(std::min(Lead + Indent, Limit / 2), ' ');
    std::string Rest = Line;
    std::string Prefix;
    while (ShownEnd(Rest, Prefix.size()) > Limit) {
      // The last blank or tab that leaves the piece within the width and is
      // not inside brackets; the spacing within each piece stays as it was.
      std::size_t Break = std::string::npos;
      int Open = 0;
      std::size_t Shown = Prefix.size();
      for (std::size_t I = 0; I < Rest.size() && Shown <= Limit; ++I) {
        const char C = Rest[I];
        if ((C == ' ' || C == '\t') && Open == 0 && I > (Prefix.empty() ? Lead : 0)) Break = I;
        Open += C == '[' ? 1 : C == ']' ? -1 : 0;
        Open = std::max(Open, 0);
        Shown = C == '\t' ? (Shown / 8 + 1) * 8
                          : Shown + ((static_cast<unsigned char>(C) & 0xC0U) != 0x80U ? 1 : 0);
      }
      if (Break == std::string::npos) break;  // one word longer than the room
      std::string Piece = Rest.substr(0, Break);
      TrimEnd(Piece);
      Result += Prefix + Piece + '\n';
      const std::size_t Next = Rest.find_first_not_of(" \t", Break);
      Rest = Next == std::string::npos ? std::string() : Rest.substr(Next);
      Prefix = More;
    }
    Result += Prefix + Rest;
  }
  if (!Text.empty() && Text.back() == '\n') Result += '\n';
  return Result;
}

namespace {

std::string MarkdownRow(const std::vector<std::string>& Cells) {
  std::string Line = "|";
  for (const std::string& Cell : Cells) Line += " " + Cell + " |";
  return Line + '\n';
}

}  // namespace

std::string MarkdownTableOf(const std::vector<std::string>& Header,
                            const std::vector<std::vector<std::string>>& Rows) {
  std::string Text =
      MarkdownRow(Header) + MarkdownRow(std::vector<std::string>(Header.size(), "---"));
  for (const std::vector<std::string>& Row : Rows) Text += MarkdownRow(Row);
  return Text;
}
