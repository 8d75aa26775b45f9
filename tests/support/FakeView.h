// A view that records what the core asked of it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "session/SkavixCore.h"

// Stands in for the main view without displaying anything: requests are counted or appended in
// call order to public fields, which a test reads afterwards.
class TFakeView final : public IMainView {
 public:
  void Repaint() override { ++Repaints; }
  void MessageBox(const std::string& Caption, const std::string& Text) override {
    Boxes.emplace_back(Caption, Text);
  }
  [[nodiscard]] bool ShowErrorDialogChecked() const override { return ShowErrors; }
  void PrepareUnattendedRun() override { ++UnattendedRuns; }
  void ShowNotice(const std::string& Text) override { Notices.push_back(Text); }

  int Repaints = 0;
  int UnattendedRuns = 0;
  // An input, unlike the other fields: ShowErrorDialogChecked returns it, so set it before the
  // core asks.
  bool ShowErrors = false;
  std::vector<std::pair<std::string, std::string>> Boxes;
  std::vector<std::string> Notices;
};
