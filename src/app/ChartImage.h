// Writes a chart's scene into a PNG or SVG file (by the file's suffix; any
// other format Qt writes goes too).
#pragma once

#include <QRectF>
#include <QSize>
#include <QString>

class QGraphicsScene;

// The largest image drawn, in pixels each way (the window's size boxes end there too).
inline constexpr int MaxChartSide = 8000;

// Whether FileName's suffix names an image kind that can be written; the
// reason when not.
[[nodiscard]] bool IsWritableImageName(const QString& FileName, QString* Reason);

// Renders Source of Scene into Size pixels and replaces FileName with the
// image as a whole (a failure leaves an old file as it was); false with the
// reason (the file and the system's cause) in Error when it could not.
bool RenderSceneToFile(QGraphicsScene& Scene, const QRectF& Source, QSize Size,
                       const QString& FileName, const QString& Title, QString* Error);
