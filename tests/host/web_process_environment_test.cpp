#include "shell/gtk/web_process_environment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace veloro::shell::gtk {
namespace {

std::string value_of(const char* name) {
  const char* value = g_getenv(name);
  return value ? value : "(unset)";
}

TEST(WebProcessEnvironment, SoftwareRenderingOnlyAndTheUsersChoiceFirst) {
  g_unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  g_unsetenv("LP_NUM_THREADS");
  prepare_web_processes(false);
  EXPECT_EQ(value_of("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "(unset)");
  EXPECT_EQ(value_of("LP_NUM_THREADS"), "(unset)");

  g_setenv("LP_NUM_THREADS", "4", TRUE);
  prepare_web_processes(true);
  EXPECT_EQ(value_of("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
  EXPECT_EQ(value_of("LP_NUM_THREADS"), "4");
  g_unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  g_unsetenv("LP_NUM_THREADS");
}

}  // namespace
}  // namespace veloro::shell::gtk
