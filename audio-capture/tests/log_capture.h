// Records what one log target writes, for tests that check warnings.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace audio_capture::testing {

struct LogRecord {
  spdlog::level::level_enum level;
  std::string text;
};

class LogCapture {
 public:
  // Attaches to the target's logger; detach by destroying it, after the
  // threads that log have ended.
  explicit LogCapture(std::string target);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const;
  // Waits until a record containing `text` has been written.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout) const;

 private:
  class Sink;

  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace audio_capture::testing
