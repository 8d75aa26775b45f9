/*
 * Draws a benchmark scan as a stack of log-log charts, one per match place, with a strip of
 * coloured cells under each that marks the fastest algorithm at each length. The constructor
 * settles which substring length and case to show, names and colours the algorithms, then builds
 * the panels with their lines. Save does the size-dependent work: LayOut sets the panels'
 * geometry, PlaceStrips reads that geometry to place the cells, and the scene is then rendered to
 * a file. Names, Baseline and Colors run in parallel by algorithm index, as PanelCharts and
 * PanelPlaces do by panel.
 */
#include "app/ScanChart.h"

#include <QBrush>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "app/ChartImage.h"
#include "results/ChartInput.h"

namespace {

// The algorithm of a subject: a candidate's name without its copy letter.
std::string AlgorithmOf(const TPreciseSubject& Subject) {
  return CopyGroupName(Subject.Name);
}

// Linear search; the first match wins, and null means the scan holds no such point. The result
// points into Scan.Points, so it is valid only while that vector stays unchanged.
const TScanPointResult* FindPoint(const TScanRun& Scan, int SLength, int SubStrLength,
                                  TMatchPlace Place, TMatchCase Case) {
  for (const TScanPointResult& Point : Scan.Points) {
    const TScanPoint& P = Point.Point;
    if (P.SLength == SLength && P.SubStrLength == SubStrLength && P.Place == Place &&
        P.Case == Case) {
      return &Point;
    }
  }
  return nullptr;
}

}  // namespace

TScanChart::TScanChart(const TScanRun& Given, int SubStr, std::optional<TMatchCase> MatchCase)
    : Scan(Given), Scene(std::make_unique<QGraphicsScene>()) {
  // A length outside the grid would find no points, so it falls back to the grid's first: with 4,
  // 8 and 16 in the grid, asking for 5 shows 4. An empty grid keeps the request as it is.
  const std::vector<int>& SubStrs = Scan.Grid.SubStrLengths;
  SubStrLength =
      std::find(SubStrs.begin(), SubStrs.end(), SubStr) != SubStrs.end() || SubStrs.empty()
          ? SubStr
          : SubStrs.front();
  const std::vector<TMatchCase>& Cases = Scan.Grid.Cases;
  Case = MatchCase && std::find(Cases.begin(), Cases.end(), *MatchCase) != Cases.end()
             ? *MatchCase
             : (Cases.empty() ? TMatchCase::Mixed : Cases.front());
  // Must run before AddPanel, which draws one line per entry of Names and takes its colour and
  // style by the same index.
  NameAndColourAlgorithms();
  for (const TMatchPlace Place : Scan.Grid.Places) AddPanel(Place);
}

void TScanChart::NameAndColourAlgorithms() {
  std::map<std::string, std::size_t> Index;
  for (const TPreciseSubject& Subject : Scan.Subjects) {
    const std::string Name = AlgorithmOf(Subject);
    // The emplace fails for a name already seen, so several copies of an algorithm give one entry,
    // in order of first appearance. That first copy also decides whether the entry counts as a
    // baseline.
    if (Index.emplace(Name, Names.size()).second) {
      Names.push_back(Name);
      Baseline.push_back(Subject.Kind == TSubjectKind::Baseline);
    }
  }
  // Candidates around the colour wheel; baselines in dark colours of their
  // own, dashed, so that a winner's cell tells a baseline from a candidate.
  const std::array<QColor, 4> BaselineColors = {QColor(0, 0, 0), QColor(200, 0, 140),
                                                QColor(120, 120, 120), QColor(150, 90, 0)};
  const auto Candidates =
      static_cast<std::size_t>(std::count(Baseline.begin(), Baseline.end(), false));
  std::size_t NextCandidate = 0;
  std::size_t NextBaseline = 0;
  for (std::size_t K = 0; K < Names.size(); ++K) {
    if (Baseline[K]) {
      // The colours repeat from the fifth baseline on.
      Colors.push_back(BaselineColors[NextBaseline++ % BaselineColors.size()]);
    } else {
      // Hues are spread over 330 degrees, not 360, so the last stays short of the red the first
      // starts from: three candidates get 0, 110 and 220. Alternating brightness helps to tell
      // neighbouring hues apart.
      const std::size_t C = NextCandidate++;
      Colors.push_back(
          QColor::fromHsv(static_cast<int>(C * 330 / std::max<std::size_t>(Candidates, 1)), 230,
                          C % 2 == 0 ? 220 : 150));
    }
  }
}

void TScanChart::AddPanel(TMatchPlace Place) {
  QChart* Panel = new QChart();
  // The scene owns the panel from here on; PanelCharts keeps plain pointers for the later layout.
  Scene->addItem(Panel);
  PanelCharts.push_back(Panel);
  PanelPlaces.push_back(Place);
  QString Title = QString("match: %1").arg(MatchPlaceName(Place));
  if (PanelCharts.size() == 1) {
    const QString Source =
        QString::fromStdString(MachineOf(Scan.Context.Processor)).toHtmlEscaped();
    Title = QString(
                "<center>ns per byte against the length of S, SubStr %1 bytes, %2 case; "
                "one line per algorithm (its fastest copy)<br><small>%3 %4</small><br>%5</center>")
                .arg(SubStrLength)
                .arg(MatchCaseName(Case))
                .arg(Source)
                .arg(QString::fromStdString(Scan.Context.DateTime).toHtmlEscaped())
                .arg(Title);
  }
  Panel->setTitle(Title);
  Panel->legend()->setAlignment(Qt::AlignRight);
  auto* LengthAxis = new QLogValueAxis();
  LengthAxis->setBase(2.0);
  LengthAxis->setLabelFormat("%g");
  LengthAxis->setTitleText(
      "length of S (bytes); below, the winner map: the fastest algorithm at each length in its "
      "colour, hatched where others tie with it");
  auto* ByteAxis = new QLogValueAxis();
  ByteAxis->setBase(10.0);
  ByteAxis->setLabelFormat("%g");
  ByteAxis->setTitleText("ns per byte");
  ByteAxis->setMinorTickCount(8);
  Panel->addAxis(LengthAxis, Qt::AlignBottom);
  Panel->addAxis(ByteAxis, Qt::AlignLeft);
  // Shared by the lines of this panel; 0 means that no point has been drawn yet.
  double Low = 0.0;
  double High = 0.0;
  for (std::size_t A = 0; A < Names.size(); ++A) {
    QLineSeries* Line = AlgorithmLine(A, Place, Low, High);
    // The series has to be in the chart before the axes can be attached to it.
    Panel->addSeries(Line);
    Line->attachAxis(LengthAxis);
    Line->attachAxis(ByteAxis);
  }
  // Each panel's legend names its share of the algorithms, in order.
  const std::size_t Share = (Names.size() + Scan.Grid.Places.size() - 1) /
                            std::max<std::size_t>(Scan.Grid.Places.size(), 1);
  // Share is rounded up so that no algorithm is left out: 7 algorithms over 3 panels give 3, so
  // the legends name 0 to 2, 3 to 5, and 6. Only the markers are hidden; the lines stay in every
  // panel.
  const std::size_t First = (PanelCharts.size() - 1) * Share;
  const QList<QAbstractSeries*> Drawn = Panel->series();
  for (qsizetype K = 0; K < Drawn.size(); ++K) {
    const auto At = static_cast<std::size_t>(K);
    for (QLegendMarker* Marker : Panel->legend()->markers(Drawn[K])) {
      Marker->setVisible(At >= First && At < First + Share);
    }
  }
  if (!Scan.Grid.SLengths.empty()) {
    const auto [Shortest, Longest] =
        std::minmax_element(Scan.Grid.SLengths.begin(), Scan.Grid.SLengths.end());
    // The margin is a factor because the axis is logarithmic: lengths 16 to 1024 give a range of
    // about 11.4 to 1434.
    LengthAxis->setRange(*Shortest / 1.4, *Longest * 1.4);
  }
  // Low is still 0 when no line got a point, and a logarithmic axis cannot start at 0.
  if (Low > 0.0) ByteAxis->setRange(Low / 1.5, High * 1.5);
}

// Builds one algorithm's line from the fastest usable copy at each length, and widens Low and High
// to take in its points. The caller takes over the returned series.
QLineSeries* TScanChart::AlgorithmLine(std::size_t A, TMatchPlace Place, double& Low,
                                       double& High) const {
  auto* Line = new QLineSeries();
  Line->setName(QString::fromStdString(Names[A]));
  Line->setPen(Baseline[A] ? QPen(Colors[A], 2.4, Qt::DashLine) : QPen(Colors[A], 1.6));
  Line->setPointsVisible(true);
  for (const int SLength : Scan.Grid.SLengths) {
    const TScanPointResult* Point = FindPoint(Scan, SLength, SubStrLength, Place, Case);
    if (Point == nullptr) continue;
    double Best = 0.0;
    // Figures match Subjects by index; the loop ends with the shorter of the two.
    for (std::size_t K = 0; K < Scan.Subjects.size() && K < Point->Figures.size(); ++K) {
      const TScanFigure& F = Point->Figures[K];
      if (AlgorithmOf(Scan.Subjects[K]) != Names[A] || F.Failed || F.NsPerCall <= 0.0) continue;
      if (Best == 0.0 || F.NsPerCall < Best) Best = F.NsPerCall;
    }
    // A length without a usable figure gets no point, so the line runs straight between its
    // neighbours.
    if (Best <= 0.0) continue;
    const double PerByte = Best / SLength;
    Line->append(SLength, PerByte);
    Low = Low == 0.0 ? PerByte : std::min(Low, PerByte);
    High = std::max(High, PerByte);
  }
  return Line;
}

TScanChart::~TScanChart() = default;

// Shares the height evenly after setting 70 aside for the first panel: at height 670, three panels
// get 270, 200 and 200.
void TScanChart::LayOut(QSize Size) {
  const int Count = std::max<int>(static_cast<int>(PanelCharts.size()), 1);
  // The first panel carries the title and the legend.
  const double Title = 70.0;
  const double Each = (Size.height() - Title) / Count;
  double Top = 0.0;
  for (std::size_t K = 0; K < PanelCharts.size(); ++K) {
    const double Height = Each + (K == 0 ? Title : 0.0);
    PanelCharts[K]->setGeometry(QRectF(0, Top, Size.width(), Height));
    QMargins Margins = PanelCharts[K]->margins();
    // Leaves room below the axis title for the strip that PlaceStrips draws.
    Margins.setBottom(30);
    PanelCharts[K]->setMargins(Margins);
    // Applies the new margins at once, so that the plot areas read below are current.
    if (PanelCharts[K]->layout() != nullptr) PanelCharts[K]->layout()->activate();
    Top += Height;
  }
  // The plot areas line up (the first one's legend takes room on its right).
  if (PanelCharts.size() < 2) return;
  const double Left = PanelCharts[0]->plotArea().left();
  const double Right = PanelCharts[0]->plotArea().right();
  for (std::size_t K = 1; K < PanelCharts.size(); ++K) {
    QChart* Panel = PanelCharts[K];
    QMargins Margins = Panel->margins();
    // If the first plot area starts at 80 and this one at 72, the left margin grows by 8.
    Margins.setLeft(Margins.left() +
                    static_cast<int>(std::lround(Left - Panel->plotArea().left())));
    Margins.setRight(Margins.right() +
                     static_cast<int>(std::lround(Panel->plotArea().right() - Right)));
    Panel->setMargins(Margins);
    if (Panel->layout() != nullptr) Panel->layout()->activate();
  }
}

// Needs the geometry set by LayOut. The previous cells are deleted and the counts restarted first,
// so repeated calls don't pile up strips.
void TScanChart::PlaceStrips() {
  for (QGraphicsItem* Item : Overlays) {
    Scene->removeItem(Item);
    delete Item;
  }
  Overlays.clear();
  Cells = 0;
  TiedCells = 0;
  std::map<std::string, std::size_t> Index;
  for (std::size_t K = 0; K < Names.size(); ++K) Index[Names[K]] = K;
  for (std::size_t P = 0; P < PanelCharts.size(); ++P) {
    QChart* Panel = PanelCharts[P];
    if (Panel->series().isEmpty()) continue;
    // Any series serves for the mapping, since all of a panel's lines share the same two axes.
    QAbstractSeries* Series = Panel->series().front();
    // Cells are children of the panel, so Y is relative to its top: 26 above the lower edge, which
    // puts the 18 high strip inside the bottom margin of 30.
    const double Y = Panel->geometry().bottom() - 26.0 - Panel->geometry().top();
    const std::vector<int>& Lengths = Scan.Grid.SLengths;
    for (std::size_t L = 0; L < Lengths.size(); ++L) {
      const TScanPointResult* Point =
          FindPoint(Scan, Lengths[L], SubStrLength, PanelPlaces[P], Case);
      if (Point == nullptr || Point->Winner < 0) continue;
      const double X = Panel->mapToPosition(QPointF(Lengths[L], 1.0), Series).x();
      // The last length has no successor, so it mirrors the distance to the one before; a lone
      // length assumes 40. Nine tenths of the distance leaves a gap between cells, within the
      // limits of 8 and 90.
      const double Next =
          L + 1 < Lengths.size()
              ? Panel->mapToPosition(QPointF(Lengths[L + 1], 1.0), Series).x()
              : (L > 0 ? 2 * X - Panel->mapToPosition(QPointF(Lengths[L - 1], 1.0), Series).x()
                       : X + 40.0);
      const double Width = std::clamp(std::abs(Next - X) * 0.9, 8.0, 90.0);
      const std::string Winner =
          AlgorithmOf(Scan.Subjects[static_cast<std::size_t>(Point->Winner)]);
      const QColor Color = Colors[Index[Winner]];
      auto* Cell = new QGraphicsRectItem(QRectF(X - Width / 2, Y, Width, 18), Panel);
      Cell->setBrush(Color);
      Cell->setPen(QPen(Qt::black, 0.6));
      Cell->setToolTip(
          QString::fromStdString(Scan.Subjects[static_cast<std::size_t>(Point->Winner)].Name));
      Overlays.push_back(Cell);
      ++Cells;
      if (!Point->Tied.empty()) {
        // Added after the cell, so it is painted over it; the white lines let the winner's colour
        // show through.
        auto* Hatch = new QGraphicsRectItem(Cell->rect(), Panel);
        Hatch->setBrush(QBrush(Qt::white, Qt::BDiagPattern));
        Hatch->setPen(Qt::NoPen);
        Overlays.push_back(Hatch);
        ++TiedCells;
      }
    }
  }
}

// The order matters: the strips are placed from the geometry that LayOut has just computed for
// this size. Error is written only on failure, and may be null.
bool TScanChart::Save(const QString& FileName, QSize Size, QString* Error) {
  LayOut(Size);
  PlaceStrips();
  QString Cause;
  const bool Saved = RenderSceneToFile(*Scene, QRectF(QPointF(0, 0), QSizeF(Size)), Size, FileName,
                                       "Skavix scan", &Cause);
  if (!Saved && Error != nullptr) {
    *Error = "Cannot write the chart to \"" + FileName + "\": " + Cause;
  }
  return Saved;
}
