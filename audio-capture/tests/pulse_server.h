// A private PulseAudio daemon for one test: its own runtime directory and
// socket, the modules the test asks for, never the system's server. The test
// process is pointed at it through PULSE_SERVER.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace audio_capture::testing {

// A child process, killed and reaped when the handle goes.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  Child& operator=(Child&&) = delete;
  ~Child() { kill(); }
  void kill();
  int wait();  // its exit status

 private:
  pid_t pid_;
};

class PulseServer {
 public:
  // `modules` are module-load lines such as "module-null-sink sink_name=out".
  explicit PulseServer(std::vector<std::string> modules);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Starts the daemon and waits, bounded, until it accepts clients.
  void start();
  // Kills the daemon outright, as a crash would.
  void kill();
  // Stops the daemon where it stands, as a hung one: its socket stays open
  // and nothing answers. The kill at the end still ends it.
  void freeze();

  // A client tool (pactl, paplay, sox) run against this server.
  Child spawn(const std::vector<std::string>& argv) const;
  int run(const std::vector<std::string>& argv) const { return spawn(argv).wait(); }

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::vector<std::string> modules_;
  std::filesystem::path dir_;
  std::filesystem::path socket_;
  pid_t daemon_ = -1;
};

}  // namespace audio_capture::testing
