/*
 * Renders the library's enums, device descriptions and capture events as text. An event enters
 * through std::visit, which picks the render overload for the type it holds; that overload feeds
 * its fields one by one to a Record, which joins them into a single line. Enum values and booleans
 * are first turned into views of string literals, numbers into temporary strings, and Record
 * copies both. A device's id and name go through quote, while the other values stand bare.
 */
#include "audio_capture/event.h"


namespace audio_capture {

// The view points at a string literal, so it stays valid for the whole run. With no default case,
// compilers can warn about an enumerator that is not handled; "?" is left for values outside the
// enum's list.
std::string_view to_string(AudioSource source) {
  switch (source) {
    case AudioSource::Microphone: return "Microphone";
    case AudioSource::System: return "System";
  }
  return "?";
}

std::string_view to_string(SourceHealth health) {
  switch (health) {
    case SourceHealth::Healthy: return "Healthy";
    case SourceHealth::Recovering: return "Recovering";
    case SourceHealth::Degraded: return "Degraded";
    case SourceHealth::Stopped: return "Stopped";
  }
  return "?";
}

std::string_view to_string(SystemCaptureMode mode) {
  switch (mode) {
    case SystemCaptureMode::ProcessIsolated: return "ProcessIsolated";
    case SystemCaptureMode::FullDeviceLoopback: return "FullDeviceLoopback";
  }
  return "?";
}

std::string_view to_string(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Speakers: return "Speakers";
    case DeviceKind::Headphones: return "Headphones";
    case DeviceKind::Unknown: return "Unknown";
  }
  return "?";
}

namespace {

std::string_view boolean(bool value) { return value ? "true" : "false"; }

// "Name { a: 1, b: 2 }" from name and already rendered fields.
class Record {
 public:
  // Leaves out the space after the brace because field() puts it in: one field gives
  // "SystemModeChanged { mode: ProcessIsolated }".
  explicit Record(std::string_view name) : text_(name) { text_ += " {"; }

  Record& field(std::string_view name, std::string_view value) {
    text_ += first_ ? " " : ", ";
    first_ = false;
    text_ += name;
    text_ += ": ";
    text_ += value;
    return *this;
  }

  // Moves the text out, so it has to be the last call on a record. It returns by value because the
  // records here are temporaries that die with the full expression.
  std::string done() { return std::move(text_) + " }"; }

 private:
  std::string text_;
  bool first_ = true;
};

std::string render(const SourceHealthChanged& e) {
  return Record("SourceHealthChanged")
      .field("source", to_string(e.source))
      .field("health", to_string(e.health))
      .done();
}

std::string render(const SystemModeChanged& e) {
  return Record("SystemModeChanged").field("mode", to_string(e.mode)).done();
}

std::string render(const DeviceChanged& e) {
  return Record("DeviceChanged")
      .field("source", to_string(e.source))
      .field("new_device", to_string(e.new_device))
      .done();
}

std::string render(const EchoRiskChanged& e) {
  return Record("EchoRiskChanged")
      .field("headphones_connected", boolean(e.headphones_connected))
      .done();
}

std::string render(const RecoveryAttempt& e) {
  return Record("RecoveryAttempt")
      .field("source", to_string(e.source))
      .field("attempt", std::to_string(e.attempt))
      .field("delay_ms", std::to_string(e.delay_ms))
      .done();
}

std::string render(const RecoveryFailed& e) {
  return Record("RecoveryFailed")
      .field("source", to_string(e.source))
      .field("attempts", std::to_string(e.attempts))
      .done();
}

}  // namespace

std::string to_string(const AudioDeviceInfo& info) {
  return Record("AudioDeviceInfo")
      .field("id", quote(info.id))
      .field("name", quote(info.name))
      .field("is_default", boolean(info.is_default))
      .field("kind", to_string(info.kind))
      .done();
}

std::string to_string(const CaptureEvent& event) {
  // Compiles only if a render overload accepts every alternative of CaptureEvent, so a new event
  // type needs its overload above.
  return std::visit([](const auto& e) { return render(e); }, event);
}

}  // namespace audio_capture
