// The library's one error type. Its message is shown to the user verbatim, so
// every text is fixed per kind.
#pragma once

#include "audio_capture/types.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace audio_capture {

enum class CaptureErrorKind : std::uint8_t {
  DeviceNotFound,
  PermissionDenied,
  StreamBuildFailed,
  StreamStartFailed,
  StreamInterrupted,
  RecoveryExhausted,
  EnumerationFailed,
  InvalidState,
  Unsupported,
  NativeError,
};

class CaptureError : public std::exception {
 public:
  static CaptureError device_not_found(AudioSource source, std::optional<std::string> requested);
  static CaptureError permission_denied(AudioSource source);
  static CaptureError stream_build_failed(AudioSource source, std::string detail);
  static CaptureError stream_start_failed(AudioSource source, std::string detail);
  static CaptureError stream_interrupted(AudioSource source, std::string detail);
  static CaptureError recovery_exhausted(AudioSource source, std::uint32_t attempts);
  static CaptureError enumeration_failed(std::string detail);
  static CaptureError invalid_state(std::string detail);
  static CaptureError unsupported(std::string detail);
  static CaptureError native_error(std::string detail);

  CaptureErrorKind kind() const noexcept { return kind_; }
  // Absent for the kinds that concern no particular source.
  std::optional<AudioSource> source() const noexcept { return source_; }
  // Empty for the kinds that carry no detail.
  const std::string& detail() const noexcept { return detail_; }
  const std::optional<std::string>& requested_device() const noexcept { return requested_; }
  std::uint32_t attempts() const noexcept { return attempts_; }

  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  CaptureError(CaptureErrorKind kind, std::optional<AudioSource> source, std::string detail);

  CaptureErrorKind kind_;
  std::optional<AudioSource> source_;
  std::string detail_;
  std::optional<std::string> requested_;
  std::uint32_t attempts_ = 0;
  std::string message_;
};

}  // namespace audio_capture
