// A job's argument that cannot be used (a --filter that is no pattern or
// picks nothing, ...): the front end tells it as a usage error (exit 2).
#pragma once

#include <stdexcept>
#include <string>

class EUsageError : public std::invalid_argument {
 public:
  // "Option: Message", as the console's parser words its own refusals.
  EUsageError(const std::string& Option, const std::string& Message)
      : std::invalid_argument(Option + ": " + Message) {}
};
