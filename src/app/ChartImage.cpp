/*
 * Draws a scene completely in memory, as SVG or as pixels encoded by the suffix, and only then
 * passes the bytes to ReplaceFileContent. A failed check, drawing or encoding therefore returns
 * before the target file is touched. Failures travel as false plus a text, which Fail stores only
 * when the caller gave a pointer for it.
 */
#include "app/ChartImage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>
#include <exception>

#include "results/TextFile.h"

namespace {

bool IsSvg(const QString& FileName) {
  return FileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

bool Fail(QString* Error, const QString& Text) {
  if (Error != nullptr) *Error = Text;
  return false;
}

}  // namespace

bool IsWritableImageName(const QString& FileName, QString* Reason) {
  if (IsSvg(FileName)) return true;
  const QByteArray Suffix = QFileInfo(FileName).suffix().toLower().toLatin1();
  // Qt lists its formats in lower case, so Plot.PNG has to be looked up as png.
  if (!Suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(Suffix)) return true;
  return Fail(
      Reason,
      Suffix.isEmpty()
          ? QStringLiteral("the name has no suffix (.png or .svg)")
          : QStringLiteral("no image kind .%1 (.png or .svg)").arg(QString::fromLatin1(Suffix)));
}

bool RenderSceneToFile(QGraphicsScene& Scene, const QRectF& Source, QSize Size,
                       const QString& FileName, const QString& Title, QString* Error) {
  QString Reason;
  if (!IsWritableImageName(FileName, &Reason)) return Fail(Error, Reason);
  const QRectF Area(QPointF(0, 0), QSizeF(Size));
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  if (IsSvg(FileName)) {
    QSvgGenerator Svg;
    Svg.setOutputDevice(&Buffer);
    Svg.setSize(Size);
    // One unit of the view box equals one pixel of Size, so Area means the same here as in the
    // raster branch.
    Svg.setViewBox(QRect(QPoint(0, 0), Size));
    Svg.setTitle(Title);
    QPainter Painter;
    if (!Painter.begin(&Svg)) return Fail(Error, QStringLiteral("the drawing could not start"));
    Scene.render(&Painter, Area, Source);
    // Ending the painter completes the SVG document in Bytes; the explicit call lets a failure be
    // reported.
    if (!Painter.end()) return Fail(Error, QStringLiteral("the drawing could not end"));
  } else {
    QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
    if (Image.isNull()) {
      return Fail(Error, QStringLiteral("no memory for an image of %1 x %2 pixels")
                             .arg(Size.width())
                             .arg(Size.height()));
    }
    Image.fill(Qt::white);
    {
      QPainter Painter(&Image);
      Painter.setRenderHint(QPainter::Antialiasing);
      Scene.render(&Painter, Area, Source);
    }
    // A buffer has no file name from which to take the format, so it is passed along.
    if (!Image.save(&Buffer, QFileInfo(FileName).suffix().toLower().toLatin1().constData())) {
      return Fail(Error, QStringLiteral("the image could not be encoded"));
    }
  }
  try {
    ReplaceFileContent(FileName.toStdString(), Bytes.toStdString(), TLinkRule::Follow);
  } catch (const std::exception& Failure) {
    return Fail(Error, QString::fromStdString(Failure.what()));
  }
  return true;
}
