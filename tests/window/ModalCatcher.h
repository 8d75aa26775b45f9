// Waits for a modal window to open, hands it to a check and lets the check
// close it, so that a test can drive code that runs a modal box.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

class TModalCatcher final : public QObject {
 public:
  // Check must close the window it is given.
  explicit TModalCatcher(std::function<void(QWidget*)> Check) : Inspect(std::move(Check)) {
    connect(&Poll, &QTimer::timeout, this, [this] {
      if (QWidget* Modal = QApplication::activeModalWidget();
          Modal != nullptr && Modal->isVisible()) {
        ++Seen;
        Inspect(Modal);
      }
    });
    Poll.start(5);
  }

  int Seen = 0;

 private:
  std::function<void(QWidget*)> Inspect;
  QTimer Poll;
};
