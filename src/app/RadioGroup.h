// A captioned group of radio buttons laid out in columns, filled column by
// column and spread evenly over the group's height.
#pragma once

#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QRadioButton;

class TRadioGroup final : public QGroupBox {
  Q_OBJECT

 public:
  TRadioGroup(const QString& Caption, const QStringList& Items, int Columns, QWidget* Parent);

  [[nodiscard]] int Count() const { return static_cast<int>(Buttons.size()); }
  [[nodiscard]] QRadioButton* Button(int Index) const;
  // The checked item, or -1 when none is.
  [[nodiscard]] int ItemIndex() const;
  // Checks the item (none when Index is out of range) without signalling.
  void SetItemIndex(int Index);
  // The width one column needs for its widest item.
  [[nodiscard]] int ColumnWidthHint() const;

 signals:
  // The user checked another item.
  void ItemSelected(int Index);

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void LayOutButtons();

  std::vector<QRadioButton*> Buttons;
  QButtonGroup* Group;
  int ColumnCount;
  bool Updating = false;
};
