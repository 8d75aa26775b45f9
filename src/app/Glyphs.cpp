/*
 * Paints the program icon and the toolbar glyphs into transparent pixmaps. The icon is drawn on a
 * 64 by 64 grid scaled to the wanted size, whereas the glyphs are drawn directly in the pixels of
 * a fixed 16 by 16 pixmap. Shapes painted later cover earlier ones, so the order of the drawing
 * calls matters. QPixmap needs a QGuiApplication, so these functions can be called only once it
 * exists.
 */
#include "app/Glyphs.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int GlyphSize = 16;

QPixmap TransparentPixmap(int Size) {
  QPixmap Pixmap(Size, Size);
  Pixmap.fill(Qt::transparent);
  return Pixmap;
}

}  // namespace

QPixmap ProgramIconPixmap(int Size) {
  QPixmap Pixmap = TransparentPixmap(Size);
  QPainter P(&Pixmap);
  P.setRenderHint(QPainter::Antialiasing);
  // At Size 16 the factor is 0.25, so the 60-unit tile becomes 15 pixels wide.
  P.scale(Size / 64.0, Size / 64.0);

  // Background tile.
  QLinearGradient Tile(0, 0, 0, 64);
  Tile.setColorAt(0, QColor(70, 130, 200));
  Tile.setColorAt(1, QColor(20, 60, 130));
  P.setPen(QPen(QColor(10, 30, 80), 2));
  P.setBrush(Tile);
  P.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

  // The text being searched.
  QFont Letters("DejaVu Sans", 1);
  // Replaces the point size of 1 and counts in grid units: at Size 32 this is a 12 pixel font.
  Letters.setPixelSize(24);
  Letters.setBold(true);
  P.setFont(Letters);
  P.setPen(Qt::white);
  P.drawText(QRectF(6, 8, 40, 30), Qt::AlignCenter, QStringLiteral("Aa"));

  // The magnifying glass.
  P.setPen(QPen(QColor(255, 210, 60), 6, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(40, 40), QPointF(54, 54));
  P.setPen(QPen(QColor(255, 230, 120), 4));
  P.setBrush(QColor(255, 255, 255, 60));
  P.drawEllipse(QPointF(29, 28), 15, 15);
  return Pixmap;
}

QIcon ProgramIcon() {
  QIcon Icon;
  // Each size is painted on its own, so that QIcon need not shrink one large picture.
  for (const int Size : {16, 32, 48, 64}) Icon.addPixmap(ProgramIconPixmap(Size));
  return Icon;
}

QIcon SaveGlyph() {
  // A floppy disk.
  QPixmap Pixmap = TransparentPixmap(GlyphSize);
  QPainter P(&Pixmap);
  P.setPen(QColor(0, 0, 0));
  P.setBrush(QColor(40, 70, 160));
  // With this pen drawRect covers one pixel more than its width and height: pixels 1 to 14 here.
  P.drawRect(1, 1, 13, 13);
  P.setBrush(Qt::white);
  P.drawRect(3, 1, 9, 6);
  P.setBrush(QColor(190, 190, 190));
  P.drawRect(4, 9, 7, 5);
  P.fillRect(5, 10, 2, 3, QColor(40, 40, 40));
  return QIcon(Pixmap);
}

QIcon PrintGlyph() {
  // A printer with a sheet coming out.
  QPixmap Pixmap = TransparentPixmap(GlyphSize);
  QPainter P(&Pixmap);
  P.setPen(QColor(0, 0, 0));
  P.setBrush(Qt::white);
  P.drawRect(4, 1, 7, 5);
  P.setBrush(QColor(170, 170, 170));
  P.drawRect(1, 6, 13, 6);
  P.fillRect(11, 8, 2, 1, QColor(0, 160, 0));
  P.setBrush(Qt::white);
  P.drawRect(4, 10, 7, 5);
  P.drawLine(6, 12, 9, 12);
  return QIcon(Pixmap);
}

QIcon AboutGlyph() {
  // A blue disc with a white "i".
  QPixmap Pixmap = TransparentPixmap(GlyphSize);
  QPainter P(&Pixmap);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(QColor(10, 40, 120));
  P.setBrush(QColor(40, 100, 210));
  P.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  P.setPen(Qt::NoPen);
  P.setBrush(Qt::white);
  P.drawEllipse(QRectF(7, 3, 2.2, 2.2));
  P.drawRect(QRectF(7, 6.5, 2.2, 6.5));
  return QIcon(Pixmap);
}

QIcon ChartGlyph() {
  // Three bars of different heights on a base line.
  QPixmap Pixmap = TransparentPixmap(GlyphSize);
  QPainter P(&Pixmap);
  P.setPen(QColor(0, 0, 0));
  P.setBrush(QColor(31, 119, 180));
  // Top and height add up to 14 for each bar (7 + 7, 3 + 11, 9 + 5), so they all end just above
  // the line at 15.
  P.drawRect(2, 7, 3, 7);
  P.setBrush(QColor(255, 127, 14));
  P.drawRect(6, 3, 3, 11);
  P.setBrush(QColor(44, 160, 44));
  P.drawRect(10, 9, 3, 5);
  P.drawLine(0, 15, 15, 15);
  return QIcon(Pixmap);
}
