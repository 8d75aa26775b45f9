#include "app/ChartImage.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

bool RenderSceneToFile(QGraphicsScene& Scene, const QRectF& Source, QSize Size,
                       const QString& FileName, const QString& Title) {
  const QRectF Area(QPointF(0, 0), QSizeF(Size));
  if (FileName.endsWith(".svg", Qt::CaseInsensitive)) {
    QSvgGenerator Svg;
    Svg.setFileName(FileName);
    Svg.setSize(Size);
    Svg.setViewBox(QRect(QPoint(0, 0), Size));
    Svg.setTitle(Title);
    QPainter Painter;
    if (!Painter.begin(&Svg)) return false;
    Scene.render(&Painter, Area, Source);
    return Painter.end();
  }
  QImage Image(Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::white);
  {
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing);
    Scene.render(&Painter, Area, Source);
  }
  return Image.save(FileName);
}
