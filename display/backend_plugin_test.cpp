// Tests of the stand-in for a plug-in backend: a plug-in that is missing or of another version is a
// device that does not start, and the fallback names it in its one notice line.
#include "display/backend_plugin.h"

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"

namespace display {
namespace {

class BackendPluginTest : public testing::Test {
 protected:
  void SetUp() override { setenv("SOLMARK_PLUGIN_DIR", BACKEND_PLUGIN_PROBE_DIR, 1); }
  void TearDown() override { unsetenv("SOLMARK_PLUGIN_DIR"); }
  // Neither plug-in gets as far as being handed the console, so it needs no real descriptors.
  platform::Console console_{-1, -1};
};

TEST_F(BackendPluginTest, AMissingOrForeignPluginDoesNotStart) {
  struct Case {
    const char* file;
    std::string reason;
  };
  const Case cases[] = {
      {"libsolmark-nothing.so", "libsolmark-nothing.so: No such file or directory"},
      {"libsolmark-elsewhen.so",
       "libsolmark-elsewhen.so is of version 0.9-other, not " + std::string(BackendPluginVersion())},
  };
  for (const Case& c : cases) {
    PluginFrameBackend backend("window", c.file, console_, 1);
    EXPECT_EQ(backend.name(), "window");
    // The second attempt shows that a failed Start leaves nothing behind that changes the next
    // result.
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string reason;
      EXPECT_FALSE(backend.Start(&reason)) << c.file;
      EXPECT_EQ(reason, c.reason);
    }
    EXPECT_EQ(backend.loaded(), nullptr);
    EXPECT_FALSE(backend.ProvidesKeys());
  }
}

TEST_F(BackendPluginTest, TheFallbackNamesEachPluginThatFailed) {
  std::vector<std::unique_ptr<DeviceFrameBackend>> candidates;
  // The notice lists failures in candidate order, window first.
  candidates.push_back(std::make_unique<PluginFrameBackend>("window", "libsolmark-elsewhen.so", console_, 1));
  candidates.push_back(
      std::make_unique<PluginFrameBackend>("terminal", "libsolmark-nothing.so", console_, 1));
  FallbackFrameBackend fallback(std::move(candidates));
  // The capture spans both calls, so a second notice from Present would break the exact match.
  testing::internal::CaptureStderr();
  fallback.EnterGraphics(640, 350);
  fallback.Present(Frame{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "MAPDUPE_DISPLAY: no window (libsolmark-elsewhen.so is of version 0.9-other, not " +
                std::string(BackendPluginVersion()) +
                "), no terminal (libsolmark-nothing.so: No such file or directory); maps are not shown.\n");
  EXPECT_EQ(fallback.name(), "none");
}

}  // namespace
}  // namespace display
