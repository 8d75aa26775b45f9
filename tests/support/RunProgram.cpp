#include "support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

void SetChildEnvironment(const std::vector<std::string>& Environment) {
  for (const std::string& Entry : Environment) {
    const auto Eq = Entry.find('=');
    if (Eq == std::string::npos) {
      unsetenv(Entry.c_str());
    } else {
      setenv(Entry.substr(0, Eq).c_str(), Entry.substr(Eq + 1).c_str(), 1);
    }
  }
}

}  // namespace

TProgramRun RunProgram(const std::string& Path, const std::vector<std::string>& Arguments,
                       const TProgramOptions& Options) {
  int In[2];
  int Out[2];
  int Err[2];
  if (pipe(In) != 0 || pipe(Out) != 0 || pipe(Err) != 0) throw std::runtime_error("pipe failed");
  const pid_t Child = fork();
  if (Child < 0) throw std::runtime_error("fork failed");
  if (Child == 0) {
    dup2(In[0], STDIN_FILENO);
    dup2(Out[1], STDOUT_FILENO);
    dup2(Err[1], STDERR_FILENO);
    for (const int Fd : {In[0], In[1], Out[0], Out[1], Err[0], Err[1]}) close(Fd);
    if (!Options.WorkingDirectory.empty() && chdir(Options.WorkingDirectory.c_str()) != 0)
      _exit(126);
    SetChildEnvironment(Options.Environment);
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(Path.c_str()));
    for (const std::string& A : Arguments) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    execv(Path.c_str(), Argv.data());
    _exit(127);
  }
  close(In[0]);
  close(Out[1]);
  close(Err[1]);
  // Feed the input, then read both outputs until they close.
  std::size_t Written = 0;
  signal(SIGPIPE, SIG_IGN);
  while (Written < Options.Input.size()) {
    const ssize_t N = write(In[1], Options.Input.data() + Written, Options.Input.size() - Written);
    if (N <= 0) break;
    Written += static_cast<std::size_t>(N);
  }
  close(In[1]);
  TProgramRun Run;
  pollfd Fds[2] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
  int Open = 2;
  const auto Started = std::chrono::steady_clock::now();
  bool Interrupted = false;
  const auto Deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(Options.TimeoutSeconds);
  while (Open > 0) {
    if (std::chrono::steady_clock::now() > Deadline) {
      kill(Child, SIGKILL);
      break;
    }
    if (Options.InterruptAfterMs > 0 && !Interrupted &&
        std::chrono::steady_clock::now() - Started >=
            std::chrono::milliseconds(Options.InterruptAfterMs)) {
      kill(Child, SIGINT);
      Interrupted = true;
    }
    if (poll(Fds, 2, 50) < 0) break;
    for (int I = 0; I < 2; ++I) {
      if (Fds[I].fd < 0 || (Fds[I].revents & (POLLIN | POLLHUP)) == 0) continue;
      char Buffer[65536];
      const ssize_t N = read(Fds[I].fd, Buffer, sizeof Buffer);
      if (N <= 0) {
        close(Fds[I].fd);
        Fds[I].fd = -1;
        --Open;
      } else {
        (I == 0 ? Run.Out : Run.Err).append(Buffer, static_cast<std::size_t>(N));
      }
    }
  }
  for (const pollfd& Fd : Fds) {
    if (Fd.fd >= 0) close(Fd.fd);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  Run.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  return Run;
}

TTempDir::TTempDir() {
  std::string Pattern = (std::filesystem::temp_directory_path() / "skavix-test-XXXXXX").string();
  if (mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Dir = Pattern;
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  std::filesystem::remove_all(Dir, Ignored);
}

std::string ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Content;
  Content << In.rdbuf();
  return Content.str();
}
