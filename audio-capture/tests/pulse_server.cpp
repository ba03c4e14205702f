#include "pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace audio_capture::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> environment_with(const std::filesystem::path& dir) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("HOME=", 0) && entry.rfind("XDG_RUNTIME_DIR=", 0)) env.push_back(entry);
  }
  env.push_back("HOME=" + dir.string());
  env.push_back("XDG_RUNTIME_DIR=" + dir.string());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Children die with the test process, so a test killed on timeout leaves no
// daemon behind.
pid_t spawn_process(std::vector<std::string> argv, const std::filesystem::path& dir,
                    const std::filesystem::path& output) {
  auto env = environment_with(dir);
  auto argp = pointers(argv);
  auto envp = pointers(env);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork: " + std::string(std::strerror(errno)));
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
    }
    ::execvpe(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

bool accepts(const std::filesystem::path& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void Child::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int Child::wait() {
  int status = -1;
  if (pid_ > 0) ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

PulseServer::PulseServer(std::vector<std::string> modules) : modules_(std::move(modules)) {
  char pattern[] = "/tmp/audio-capture-pulse-XXXXXX";
  dir_ = ::mkdtemp(pattern);
  socket_ = dir_ / "native";
  ::setenv("PULSE_SERVER", ("unix:" + socket_.string()).c_str(), 1);
  start();
}

PulseServer::~PulseServer() {
  kill();
  ::unsetenv("PULSE_SERVER");
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void PulseServer::start() {
  // Running as root needs no --system here: the daemon only warns about it.
  std::vector<std::string> argv = {"pulseaudio",        "-n",
                                   "--daemonize=no",    "--exit-idle-time=-1",
                                   "--disallow-exit",   "--use-pid-file=no",
                                   "--realtime=no",     "--high-priority=no",
                                   "--log-target=stderr", "--log-level=error"};
  for (const auto& module : modules_) {
    argv.push_back("-L");
    argv.push_back(module);
  }
  // Loaded last, so a connectable socket means every device already exists.
  argv.push_back("-L");
  argv.push_back("module-native-protocol-unix auth-anonymous=1 socket=" + socket_.string());
  std::filesystem::remove(socket_);
  daemon_ = spawn_process(argv, dir_, dir_ / "daemon.log");

  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (!accepts(socket_)) {
    int status = 0;
    if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
      daemon_ = -1;
      throw std::runtime_error("pulseaudio exited: " + read_file(dir_ / "daemon.log"));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("pulseaudio did not come up: " + read_file(dir_ / "daemon.log"));
    }
    std::this_thread::sleep_for(5ms);
  }
  const auto log = read_file(dir_ / "daemon.log");
  if (log.find("Failed to load module") != std::string::npos) {
    kill();
    throw std::runtime_error("pulseaudio refused a module: " + log);
  }
}

void PulseServer::kill() {
  Child(daemon_).kill();
  daemon_ = -1;
}

void PulseServer::freeze() { ::kill(daemon_, SIGSTOP); }

Child PulseServer::spawn(const std::vector<std::string>& argv) const {
  return Child(spawn_process(argv, dir_, dir_ / "tools.log"));
}

}  // namespace audio_capture::testing
