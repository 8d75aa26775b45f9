/*
 * Each button's id in the exclusive QButtonGroup equals its position in Buttons, so the checked id
 * serves directly as the item index. Toggles reach the idToggled lambda and leave as ItemSelected,
 * except while SetItemIndex holds Updating true. Resizing places the buttons by hand, without a Qt
 * layout.
 */
#include "app/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

TRadioGroup::TRadioGroup(const QString& Caption, const QStringList& Items, int Columns,
                         QWidget* Parent)
    : QGroupBox(Caption, Parent), Group(new QButtonGroup(this)), ColumnCount(Columns) {
  Group->setExclusive(true);
  for (int I = 0; I < Items.size(); ++I) {
    auto* Button = new QRadioButton(Items[I], this);
    Group->addButton(Button, I);
    Buttons.push_back(Button);
  }
  // Moving the selection toggles two buttons, the old one off and the new one on; testing Checked
  // leaves one signal per change.
  connect(Group, &QButtonGroup::idToggled, this, [this](int Id, bool Checked) {
    if (Checked && !Updating) emit ItemSelected(Id);
  });
}

QRadioButton* TRadioGroup::Button(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return Buttons[static_cast<std::size_t>(Index)];
}

int TRadioGroup::ItemIndex() const {
  return Group->checkedId();
}

void TRadioGroup::SetItemIndex(int Index) {
  if (Index == ItemIndex()) return;
  Updating = true;
  // An Index out of range yields null here and so leads to the clearing branch.
  if (QRadioButton* Target = Button(Index)) {
    Target->setChecked(true);
  } else if (QAbstractButton* Checked = Group->checkedButton()) {
    // An exclusive group never lets the last checked button go.
    Group->setExclusive(false);
    Checked->setChecked(false);
    Group->setExclusive(true);
  }
  Updating = false;
}

int TRadioGroup::ColumnWidthHint() const {
  int Width = 0;
  for (const QRadioButton* Button : Buttons) Width = std::max(Width, Button->sizeHint().width());
  return Width;
}

void TRadioGroup::resizeEvent(QResizeEvent* Event) {
  QGroupBox::resizeEvent(Event);
  LayOutButtons();
}

void TRadioGroup::LayOutButtons() {
  if (Buttons.empty()) return;
  QStyleOptionGroupBox Option;
  initStyleOption(&Option);
  const QRect Contents =
      style()->subControlRect(QStyle::CC_GroupBox, &Option, QStyle::SC_GroupBoxContents, this);
  // Rounded up: 7 items in 3 columns give 3 rows, filled 3, 3 and 1. ColumnCount must not be zero.
  const int Rows = (Count() + ColumnCount - 1) / ColumnCount;
  const int ButtonHeight = fontMetrics().height() + 1;
  const int Left = Contents.left() + 4;
  // Fractions are kept until each position is cut to whole pixels, so rounding losses don't add up
  // across columns.
  const double ColumnWidth = static_cast<double>(Contents.width() - 4) / ColumnCount;
  const double RowPitch = static_cast<double>(Contents.height() - 2) / Rows;
  for (int I = 0; I < Count(); ++I) {
    const int Column = I / Rows;
    const int Row = I % Rows;
    const int X = Left + static_cast<int>(Column * ColumnWidth);
    // Centres the button in its row: with a pitch of 30 and a height of 20, row 1 starts 35 below
    // the top.
    const int Y = Contents.top() + static_cast<int>(Row * RowPitch + (RowPitch - ButtonHeight) / 2);
    Buttons[static_cast<std::size_t>(I)]->setGeometry(X, Y, static_cast<int>(ColumnWidth) - 2,
                                                      ButtonHeight);
  }
}
