// Writes a chart's scene into a PNG or SVG file (by the file's suffix).
#pragma once

#include <QRectF>
#include <QSize>
#include <QString>

class QGraphicsScene;

// Renders Source of Scene into Size pixels; false when the file cannot be
// written.
bool RenderSceneToFile(QGraphicsScene& Scene, const QRectF& Source, QSize Size,
                       const QString& FileName, const QString& Title);
