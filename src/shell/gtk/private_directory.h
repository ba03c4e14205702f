// The web data and cache directories hold the pages' local storage (the
// access token among it) and their cookies: nobody but the user reads them.
#pragma once

#include "result.h"

#include <string>

namespace veloro::shell::gtk {

// Creates `path` (and its missing parents) as 0700, and takes every
// permission for group and others off what is already in it: an earlier
// version left its directories 0755 and its files 0644. Symbolic links are
// left alone and not followed.
Status make_private_directory(const std::string& path);

}  // namespace veloro::shell::gtk
