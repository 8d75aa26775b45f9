// The window caption carries the build and the processor fixed at load.
#include <gtest/gtest.h>

#include "session/SkavixCore.h"
#include "support/FakeView.h"
#include "sysinfo/RecordedMachine.h"

namespace {

TEST(Caption, NamesCompilerSettingsTargetAndInstructionSets) {
  TRecordedProcessor Processor;
  TScriptedSystem System;
  Processor.SetVendor(10, "GenuineIntel");
  Processor.Leaves[1] = {0x000006E8, 0, 1U << 0, 0x0789FBFF};  // Yonah with SSE3
  const TRecordedMachineScope Scope(Processor, System);
  FillProcessorInfo();
  ClassifyTarget();

  TFakeView View;
  TSkavixCore Core(View);
  Core.FormCreate();
  EXPECT_EQ(Core.State().Caption(), std::string(TSkavixCore::DesignCaption) + "   (" +
                                        CompilerNameText() + " with " + CompilerSettingsText() +
                                        ") (Yonah : Intel MMX SSE SSE2 SSE3)");
}

}  // namespace
