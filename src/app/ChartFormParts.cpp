/*
 * Builds the texts the charts share: titles, the source line beneath them and the category labels.
 * Only TitleHtml escapes and adds markup, so its callers hand it plain text.
 */
#include "app/ChartFormParts.h"

namespace {

// Indexed by the enum's numeric value, so the order here must follow TChartMeasure's.
const char* const MeasureNames[] = {"Total", "SubBench1", "SubBench2"};

QString MeasureName(TChartMeasure Measure) {
  return MeasureNames[static_cast<int>(Measure)];
}

}  // namespace

QString ReportTitle(TChartMeasure Measure) {
  return "Benchmark scores by algorithm and copy: " + MeasureName(Measure) +
         (Measure == TChartMeasure::Total ? " (SubBench1 + SubBench2)" : "");
}

QString ReportAxisTitle(TChartMeasure Measure) {
  return MeasureName(Measure) + " score (lower is faster)";
}

QString TitleHtml(const QStringList& Lines, const QString& Source) {
  // value(0) gives an empty string for an empty list, where Lines[0] would be out of range.
  QString Html = "<center>" + Lines.value(0).toHtmlEscaped();
  if (!Source.isEmpty()) Html += "<br><small>" + Source.toHtmlEscaped() + "</small>";
  for (int I = 1; I < Lines.size(); ++I) Html += "<br>" + Lines[I].toHtmlEscaped();
  return Html + "</center>";
}

QString SourceLine(const std::string& Machine, const std::string& Date) {
  QStringList Parts;
  if (!Machine.empty()) Parts << QString::fromStdString(Machine);
  if (!Date.empty()) Parts << QString::fromStdString(Date);
  // With only one part present the join adds no dash.
  return Parts.join(QStringLiteral(" \u2014 "));
}

QString AxisLabel(const std::string& Algorithm) {
  QString Label = QString::fromStdString(Algorithm);
  // 7 is the length of "Skavix_"; a name without the tag stays whole.
  if (Label.startsWith("Skavix_")) Label.remove(0, 7);
  return Label;
}

QString BaselineLabel(const std::string& Name) {
  QString Label = QString::fromStdString(Name);
  if (Label.startsWith("Baseline_")) Label.remove(0, 9);
  return "baseline " + Label;
}

QString LoadedLabel(const std::string& Name) {
  return "loaded " + QString::fromStdString(Name);
}
