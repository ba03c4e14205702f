#include "capture_fixture.h"

#include <filesystem>
#include <fstream>

namespace audio_capture::testing {

int CaptureFixture::dispatch_threads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "audio-capture-d") ++count;
  }
  return count;
}

}  // namespace audio_capture::testing
