/*
 * Builds a small modal dialog from child widgets at fixed pixel positions, with no layout manager,
 * then centres it on the primary screen and runs it until it is closed.
 */
#include "app/AboutUnit.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "SkavixVersion.h"
#include "app/Glyphs.h"

// Panel1 must stay declared before the labels in the class: members initialise in declaration
// order, and the labels take it as their parent. Qt's parent-child ownership deletes all these
// widgets.
TAboutForm::TAboutForm(QWidget* Parent)
    : QDialog(Parent),
      Panel1(new QFrame(this)),
      ProgramIcon(new QLabel(Panel1)),
      ProductName(
          new QLabel(QStringLiteral("Product Name: Skavix Benchmark and Validation Tool"), Panel1)),
      Version(new QLabel(QStringLiteral("Version " SKAVIX_VERSION), Panel1)),
      Copyright(new QLabel(
          QStringLiteral("Validates and times the candidates of the Skavix search routine."),
          Panel1)),
      OKButton(new QPushButton(QStringLiteral("OK"), this)) {
  setObjectName(QStringLiteral("AboutForm"));
  // A dialog does not take its parent's font by itself: the box is laid out
  // for the window's.
  if (Parent != nullptr) setFont(Parent->font());
  setWindowTitle(QStringLiteral("About"));
  // The child geometries depend on this size: Panel1 ends at 8 + 211 = 219, leaving 8 pixels on
  // the right.
  setFixedSize(227, 213);
  setModal(true);

  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setGeometry(8, 8, 211, 161);

  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setPixmap(ProgramIconPixmap(64));
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setGeometry(8, 8, 65, 57);

  ProductName->setObjectName(QStringLiteral("ProductName"));
  ProductName->setWordWrap(true);
  ProductName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ProductName->setGeometry(88, 12, 115, 52);

  Version->setObjectName(QStringLiteral("Version"));
  Version->setGeometry(8, 80, 195, 16);

  Copyright->setObjectName(QStringLiteral("Copyright"));
  Copyright->setWordWrap(true);
  Copyright->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Copyright->setGeometry(8, 104, 195, 48);

  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  // Centred by hand: (227 - 75) / 2 = 76.
  OKButton->setGeometry(76, 180, 75, 25);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

int TAboutForm::ShowModal() {
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    const QRect Area = Screen->availableGeometry();
    // The fixed size makes width() and height() right before the first show: 227 x 213 gives an
    // offset of (113, 106).
    move(Area.center() - QPoint(width() / 2, height() / 2));
  }
  // Blocks in a nested event loop; OK gives Accepted, closing the box Rejected.
  return exec();
}
