// Tests of plug-in loading: the directory override, a plug-in that loads and its symbols, and the
// reasons for one that is missing, is not a library or needs a library that is not there.
#include "platform/plugin.h"

#include <stdlib.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/test_support.h"

namespace platform {
namespace {

// Sets SOLMARK_PLUGIN_DIR for one test.
class PluginTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    setenv("SOLMARK_PLUGIN_DIR", PLUGIN_PROBE_DIR, 1);
  }
  void TearDown() override {
    unsetenv("SOLMARK_PLUGIN_DIR");
    TempDirTest::TearDown();
  }
};

TEST_F(PluginTest, LoadsOnceAndFindsItsSymbols) {
  EXPECT_EQ(PluginDirectory(), PLUGIN_PROBE_DIR);
  std::string reason;
  Plugin* plugin = Plugin::Load("libplugin_probe.so", &reason);
  ASSERT_NE(plugin, nullptr) << reason;
  EXPECT_EQ(Plugin::Load("libplugin_probe.so", &reason), plugin);
  const auto answer = reinterpret_cast<int (*)()>(plugin->Symbol("plugin_probe_answer", &reason));
  ASSERT_NE(answer, nullptr) << reason;
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(plugin->Symbol("plugin_probe_nothing", &reason), nullptr);
  EXPECT_NE(reason.find("plugin_probe_nothing"), std::string::npos) << reason;
}

TEST_F(PluginTest, FailuresSayWhyWithoutTheDirectory) {
  std::ofstream("libplugin_not_elf.so") << "not a library\n";
  const std::string here = dir().string();
  struct Case {
    std::string dir;
    const char* file;
    std::string reason_start;
  };
  const Case cases[] = {
      {PLUGIN_PROBE_DIR, "libplugin_missing.so", "libplugin_missing.so: No such file or directory"},
      {here, "libplugin_not_elf.so", "libplugin_not_elf.so: "},
      // The loader names the library that is missing, as it would name SDL2 or libchafa.
      {PLUGIN_PROBE_DIR, "libplugin_probe_needy.so",
       "libplugin_probe_dependency.so: cannot open shared object file"},
  };
  for (const Case& c : cases) {
    setenv("SOLMARK_PLUGIN_DIR", c.dir.c_str(), 1);
    std::string reason;
    EXPECT_EQ(Plugin::Load(c.file, &reason), nullptr) << c.file;
    EXPECT_EQ(reason.substr(0, c.reason_start.size()), c.reason_start) << reason;
    EXPECT_EQ(reason.find(c.dir), std::string::npos) << reason;
  }
}

TEST(PluginDirectoryTest, AnEmptyOverrideMeansThePackageDirectory) {
  setenv("SOLMARK_PLUGIN_DIR", "", 1);
  const std::string dir = PluginDirectory();
  const std::string tail = "/solmark-tools";
  ASSERT_GE(dir.size(), tail.size());
  EXPECT_EQ(dir.substr(dir.size() - tail.size()), tail);
  EXPECT_EQ(dir.front(), '/') << dir;
  unsetenv("SOLMARK_PLUGIN_DIR");
}

}  // namespace
}  // namespace platform
