#include <QBarSeries>
#include <QChart>
#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QPen>
#include <algorithm>

#include "app/ChartForm.h"
#include "app/ChartFormParts.h"

// What the chart draws over its series: the digit over every bar, the thin
// I-beams of spans and intervals, and the diamonds of a cost run.

void TChartForm::PlaceOverlays() {
  for (QGraphicsItem* Item : Overlays) {
    Chart->scene()->removeItem(Item);
    delete Item;
  }
  Overlays.clear();
  if (Chart->scene() == nullptr) return;
  const std::vector<TBarOverlay> Marks =
      PreciseRun ? PreciseBarMarks(PreciseShown) : ReportBarMarks(Shown, CurrentMeasure);
  // Bars of a category sit side by side, centred on the category's index:
  // the copies a to d, then the baselines'.
  const double BarWidth = GroupWidth / static_cast<double>(Bars->count());
  PlaceCostDiamonds(BarWidth);
  for (const TBarOverlay& Mark : Marks) PlaceBarMark(Mark, BarWidth);
}

void TChartForm::PlaceCostDiamonds(double BarWidth) {
  const auto Centre = [BarWidth](int Group, int Copy) { return BarCentre(Group, Copy, BarWidth); };
  // A cost point at the centre of its group's copies a to d (a baseline's or
  // a loaded routine's over its bar), on the right-hand axis.
  const auto Groups = static_cast<int>(PreciseShown.Groups.size());
  const auto Baselines = static_cast<int>(PreciseShown.Baselines.size());
  for (int I = 0; CostLine->isVisible() && I < CostLine->count(); ++I) {
    const QPointF Point = CostLine->at(I);
    const int Category = static_cast<int>(Point.x());
    const double X = Category < Groups ? (Centre(Category, 0) + Centre(Category, CopyCount - 1)) / 2
                     : Category < Groups + Baselines ? Centre(Category, BaselineSlot)
                                                     : Centre(Category, LoadedSlot);
    const QPointF At = Chart->mapToPosition(QPointF(X, Point.y()), CostLine);
    const double H = CostHalfSize;
    auto* Diamond = new QGraphicsPolygonItem(
        QPolygonF({QPointF(At.x(), At.y() - H), QPointF(At.x() + H, At.y()),
                   QPointF(At.x(), At.y() + H), QPointF(At.x() - H, At.y())}),
        Chart);
    Diamond->setBrush(CostColor);
    Diamond->setPen(QPen(Qt::black, 1.2));
    Diamond->setZValue(12);
    Overlays.push_back(Diamond);
  }
}

void TChartForm::PlaceBarMark(const TBarOverlay& Mark, double BarWidth) {
  const double X = BarCentre(Mark.Group, Mark.Copy, BarWidth);
  QPointF Label = Chart->mapToPosition(QPointF(X, Mark.Value), Bars);
  // A span: a thin I-beam from one end to the other; the label stands
  // above whichever is higher.
  if (Mark.Span) {
    const QPointF One = Chart->mapToPosition(QPointF(X, Mark.Span->first), Bars);
    const QPointF Other = Chart->mapToPosition(QPointF(X, Mark.Span->second), Bars);
    const double Cap = std::max(2.0, (Chart->mapToPosition(QPointF(X + BarWidth / 2, 0), Bars).x() -
                                      Chart->mapToPosition(QPointF(X, 0), Bars).x()) /
                                         2);
    for (const QLineF& Stroke :
         {QLineF(One, Other), QLineF(One.x() - Cap, One.y(), One.x() + Cap, One.y()),
          QLineF(Other.x() - Cap, Other.y(), Other.x() + Cap, Other.y())}) {
      auto* Span = new QGraphicsLineItem(Stroke, Chart);
      Span->setPen(QPen(Qt::black, 1.2));
      Span->setZValue(11);
      Overlays.push_back(Span);
    }
    for (const QPointF& End : {One, Other}) {
      if (End.y() < Label.y()) Label = End;
    }
  }
  auto* Digit = new QGraphicsSimpleTextItem(Mark.Label, Chart);
  QFont Font = Digit->font();
  Font.setPointSize(7);
  if (Mark.Label.endsWith('*')) Font.setBold(true);
  Digit->setFont(Font);
  const QRectF Box = Digit->boundingRect();
  Digit->setPos(Label.x() - Box.width() / 2, Label.y() - Box.height() - 1);
  Digit->setZValue(10);
  Overlays.push_back(Digit);
}
