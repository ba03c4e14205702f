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

TEST(WebProcessEnvironment, SoftwareRenderingOnlyOpenGLInTheHostOnlyWithACompositorAndTheUsersChoiceFirst) {
  g_unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  g_unsetenv("LP_NUM_THREADS");
  g_unsetenv("GDK_GL");
  prepare_web_processes(false, false);
  EXPECT_EQ(value_of("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "(unset)");
  EXPECT_EQ(value_of("LP_NUM_THREADS"), "(unset)");
  EXPECT_EQ(value_of("GDK_GL"), "(unset)");

  prepare_web_processes(true, true);
  EXPECT_EQ(value_of("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
  EXPECT_EQ(value_of("GDK_GL"), "(unset)");

  g_setenv("LP_NUM_THREADS", "4", TRUE);
  prepare_web_processes(true, false);
  EXPECT_EQ(value_of("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
  EXPECT_EQ(value_of("LP_NUM_THREADS"), "4");
  EXPECT_EQ(value_of("GDK_GL"), "disable");

  g_setenv("GDK_GL", "always", TRUE);
  prepare_web_processes(true, false);
  EXPECT_EQ(value_of("GDK_GL"), "always");
  g_unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  g_unsetenv("LP_NUM_THREADS");
  g_unsetenv("GDK_GL");
}

}  // namespace
}  // namespace veloro::shell::gtk
