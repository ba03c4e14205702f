#include "shell/gtk/private_directory.h"

#include <ftw.h>
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace veloro::shell::gtk {
namespace {

constexpr mode_t others = S_IRWXG | S_IRWXO;

int tighten(const char* path, const struct stat* info, int type, struct FTW*) {
  if (type == FTW_SL || type == FTW_SLN) return 0;
  if ((info->st_mode & others) == 0) return 0;
  // A file we cannot change is one this user does not own: leave it.
  (void)chmod(path, info->st_mode & ~others & 07777);
  return 0;
}

}  // namespace

Status make_private_directory(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    return fail("não foi possível criar o diretório " + path + ": " + std::strerror(errno));
  }
  if (chmod(path.c_str(), 0700) != 0) {
    return fail("não foi possível restringir o diretório " + path + ": " + std::strerror(errno));
  }
  if (nftw(path.c_str(), tighten, 16, FTW_PHYS) != 0) {
    return fail("não foi possível restringir o conteúdo de " + path + ": " + std::strerror(errno));
  }
  return {};
}

}  // namespace veloro::shell::gtk
