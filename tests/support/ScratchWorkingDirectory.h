// Runs a whole test program in a fresh temporary directory, so that the jobs
// whose results files go to the current directory (Validate All, Benchmark
// All) never write into the source tree or the build folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/TestFiles.h"

class TScratchWorkingDirectory final : public testing::Environment {
 public:
  void SetUp() override { Folder = std::make_unique<TScopedWorkingDirectory>(); }
  void TearDown() override { Folder.reset(); }

 private:
  std::unique_ptr<TScopedWorkingDirectory> Folder;
};

// Include from exactly one source file of a test program.
inline testing::Environment* const ScratchWorkingDirectory =
    testing::AddGlobalTestEnvironment(new TScratchWorkingDirectory);
