// What the session needs from whoever shows it. Only the session knows a
// view exists: the jobs below it hand out records and progress.
#pragma once

#include <string>

class IMainView {
 public:
  virtual ~IMainView() = default;
  // Mirror the core's state and paint it now, without handling user input.
  virtual void Repaint() = 0;
  // A modal box with one OK button; returns when the user has pressed it.
  virtual void MessageBox(const std::string& Caption, const std::string& Text) = 0;
  // Whether the "show error dialog" check box is ticked.
  [[nodiscard]] virtual bool ShowErrorDialogChecked() const = 0;
  // Before an unattended job: show the window in front, disable it, paint
  // what is pending without taking input, enable it again.
  virtual void PrepareUnattendedRun() {}
  // A passing note of a job that waits (for another writer of a results
  // file); the status text shows it too while the wait lasts.
  virtual void ShowNotice(const std::string& /*Text*/) {}
};

// A view that shows nothing: for a core that runs unseen (a check in a
// child process, the bench programs).
class TQuietView final : public IMainView {
 public:
  void Repaint() override {}
  void MessageBox(const std::string& /*Caption*/, const std::string& /*Text*/) override {}
  [[nodiscard]] bool ShowErrorDialogChecked() const override { return false; }
};
