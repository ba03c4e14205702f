#include "log_capture.h"

#include "log/log.h"

#include <algorithm>

namespace audio_capture::testing {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogRecord> records() const {
    std::lock_guard lock(records_mutex_);
    return records_;
  }

  bool wait_for(std::string_view text, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(records_mutex_);
    return written_.wait_for(lock, timeout, [&] {
      return std::any_of(records_.begin(), records_.end(),
                         [&](const LogRecord& r) { return r.text.find(text) != std::string::npos; });
    });
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    {
      std::lock_guard lock(records_mutex_);
      records_.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    written_.notify_all();
  }
  void flush_() override {}

 private:
  mutable std::mutex records_mutex_;
  mutable std::condition_variable written_;
  std::vector<LogRecord> records_;
};

LogCapture::LogCapture(std::string target) : sink_(std::make_shared<Sink>()) {
  const veloro::log::Target registered(target);
  logger_ = spdlog::get(target);
  logger_->sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
  auto& sinks = logger_->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<LogRecord> LogCapture::records() const { return sink_->records(); }

bool LogCapture::wait_for(std::string_view text, std::chrono::milliseconds timeout) const {
  return sink_->wait_for(text, timeout);
}

}  // namespace audio_capture::testing
