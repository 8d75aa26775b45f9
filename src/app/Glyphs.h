// The pictures of the program: its icon and the toolbar glyphs, painted in
// code so that the program carries no image files.
#pragma once

#include <QIcon>
#include <QPixmap>

// The program icon: a magnifying glass over the letters "Aa".
QPixmap ProgramIconPixmap(int Size);
QIcon ProgramIcon();

// Toolbar glyphs.
QIcon SaveGlyph();
QIcon PrintGlyph();
QIcon AboutGlyph();
QIcon ChartGlyph();
