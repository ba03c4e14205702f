// A sine tone played on the default render endpoint through WASAPI, for as
// long as the player lives.
#pragma once

#include <windows.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace audio_capture::testing {

class TonePlayer {
 public:
  // Throws std::runtime_error when the endpoint cannot play 32-bit floats.
  TonePlayer(double frequency, double amplitude);
  ~TonePlayer();
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

 private:
  void run(double frequency, double amplitude);

  std::atomic<bool> stop_{false};
  std::promise<void> started_;
  std::thread thread_;
};

}  // namespace audio_capture::testing
