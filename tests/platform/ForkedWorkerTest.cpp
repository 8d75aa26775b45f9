#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/ForkedWorker.h"

// A copy that ends instead of answering says how, as validation says it of
// a routine's child process: an access fault as what signal 11 means.
TEST(ForkedWorker, ACopyThatEndsInsteadOfAnsweringSaysHow) {
  const struct {
    const char* Name;
    std::function<void()> End;
    const char* Says;
  } Cases[] = {
      {"exit", [] { _exit(3); }, ") ended with exit code 3 before it answered"},
      {"access fault",
       [] {
         std::signal(SIGSEGV, SIG_DFL);
         std::raise(SIGSEGV);
       },
       ") crashed (Segmentation fault, signal 11) before it answered"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TForkedWorker Worker([] {},
                         [&Case](const std::string& /*Request*/) {
                           Case.End();
                           return std::string();
                         });
    try {
      static_cast<void>(Worker.Ask("go"));
      ADD_FAILURE() << "answered";
    } catch (const std::runtime_error& Error) {
      const std::string What = Error.what();
      EXPECT_EQ(What.rfind("the process (pid ", 0), 0U) << What;
      EXPECT_NE(What.find(Case.Says), std::string::npos) << What;
    }
    EXPECT_TRUE(Worker.Ended());
  }
}
