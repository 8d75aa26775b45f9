// Raised by whoever follows a running job to stop it at its next repaint or
// progress point (Ctrl-C in the console). Jobs that turn every error of a
// candidate into a "Failed" line let this one through, so the whole job ends.
#pragma once

#include <exception>

class EJobInterrupted : public std::exception {
 public:
  [[nodiscard]] const char* what() const noexcept override { return "Interrupted"; }
};
