// Start-up benchmark: how long from starting a program until its window with
// a given title is mapped, and how much memory the process then holds. The
// X server tells us of the map (no polling); runs are repeated and the median
// is reported.
//
//   veloro-bench-startup --runs 5 --title "Entrar no Veloro" -- ./veloro-desktop
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double ms;
  long rss_kib;
};

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

bool has_title(Display* display, Window window, const std::string& title) {
  XTextProperty prop;
  if (!XGetTextProperty(display, window, &prop, XInternAtom(display, "_NET_WM_NAME", False)) || !prop.value) {
    if (!XGetWMName(display, window, &prop) || !prop.value) return false;
  }
  const bool match = title == reinterpret_cast<const char*>(prop.value);
  XFree(prop.value);
  return match;
}

Sample run_once(char** command, const std::string& title) {
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) {
    std::fprintf(stderr, "sem display X\n");
    std::exit(1);
  }
  XSelectInput(display.get(), DefaultRootWindow(display.get()), SubstructureNotifyMask);
  XSync(display.get(), False);

  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execv(command[0], command);
    std::perror("execv");
    _exit(127);
  }
  Sample sample{-1, -1};
  while (sample.ms < 0) {
    XEvent event;
    XNextEvent(display.get(), &event);
    if (event.type == MapNotify && has_title(display.get(), event.xmap.window, title)) {
      sample.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  }
  sample.rss_kib = resident_kib(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return sample;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string title;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--title") && i + 1 < argc) title = argv[++i];
  }
  if (i + 1 >= argc || title.empty()) {
    std::fprintf(stderr, "uso: veloro-bench-startup [--runs N] --title T -- programa [args]\n");
    return 2;
  }
  std::vector<Sample> samples;
  for (int r = 0; r < runs; ++r) samples.push_back(run_once(argv + i + 1, title));
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
  const Sample& median = samples[samples.size() / 2];
  std::printf("%.1f ms %ld KiB\n", median.ms, median.rss_kib);
  return 0;
}
