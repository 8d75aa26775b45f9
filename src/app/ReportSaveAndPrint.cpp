// Saving the report to a text file the user picks, and printing it.
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <stdexcept>

#include "app/MainUnit.h"

namespace {

std::optional<QString> RunDialog(QFileDialog& Dialog) {
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::nullopt;
  return Dialog.selectedFiles().first();
}

}  // namespace

void TMainForm::SaveButtonClick() {
  RunHandler([this] {
    QFileDialog& Dialog = *SaveDialog1;
    // One filter; the dialog matches names without regard to case, so it
    // lists X.TXT as well as x.txt.
    Dialog.setNameFilter(QStringLiteral("Text files (*.txt)"));
    Dialog.setFilter(Dialog.filter() & ~QDir::CaseSensitive);
    Dialog.setDirectory(QCoreApplication::applicationDirPath());
    Dialog.selectFile(QString::fromStdString(SkavixCore.State().ResultsFileName()));
    // A name typed without an extension is used as typed; an existing file
    // is replaced only after the user has confirmed it.
    Dialog.setDefaultSuffix(QString());
    Dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const std::optional<QString> FileName =
        SaveDialogRunner ? SaveDialogRunner(Dialog) : RunDialog(Dialog);
    if (!FileName) return;
    SkavixCore.Jobs().SaveReportToFile(FileName->toStdString());
  });
}

void TMainForm::PrintSpeedButtonClick() {
  RunHandler([this] { PrintReport(); });
}

void TMainForm::PrintReport() {
  const QPrinterInfo DefaultPrinter = QPrinterInfo::defaultPrinter();
  if (DefaultPrinter.isNull()) {
    throw std::runtime_error("There is no default printer currently selected");
  }
  QPrinter Printer(DefaultPrinter, QPrinter::HighResolution);
  Printer.setDocName(QString::fromLatin1(PrintDocumentName));
  // Each page is the printer's whole printable area.
  Printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);

  // The report's text laid out for the printer: its font, its tab stops at
  // the same distances in points, pages as many as the text needs.
  QTextDocument Document;
  Document.documentLayout()->setPaintDevice(&Printer);
  Document.setDefaultFont(ReportRichEdit->font());
  Document.setDocumentMargin(0);
  QTextOption Option = Document.defaultTextOption();
  Option.setWrapMode(QTextOption::NoWrap);
  Document.setDefaultTextOption(Option);
  QStringList Lines;
  for (const std::string& Line : SkavixCore.State().Report().Lines())
    Lines << QString::fromStdString(Line);
  Document.setPlainText(Lines.join(QLatin1Char('\n')));
  // Tab positions are given in the screen's logical pixels; the layout
  // scales them to the printer's resolution itself.
  const QScreen* Screen = QGuiApplication::primaryScreen();
  const qreal ScreenDpi = Screen != nullptr ? Screen->logicalDotsPerInchY() : 96.0;
  QList<QTextOption::Tab> Tabs;
  for (const int Points : SkavixCore.State().ReportTabStops()) {
    Tabs.append(QTextOption::Tab(Points * ScreenDpi / 72.0, QTextOption::LeftTab));
  }
  QTextBlockFormat Paragraph;
  Paragraph.setTabPositions(Tabs);
  QTextCursor Everything(&Document);
  Everything.select(QTextCursor::Document);
  Everything.mergeBlockFormat(Paragraph);
  Document.setPageSize(Printer.pageLayout().paintRectPixels(Printer.resolution()).size());

  Document.print(&Printer);
  if (Printer.printerState() == QPrinter::Error) {
    throw std::runtime_error("Printing on \"" + DefaultPrinter.printerName().toStdString() +
                             "\" failed");
  }
}
