#include "audio_capture/error.h"

#include "audio_capture/event.h"

#include <utility>

namespace audio_capture {
namespace {

std::string requested_text(const std::optional<std::string>& requested) {
  return requested ? "Some(" + quote(*requested) + ")" : "None";
}

std::string render(CaptureErrorKind kind, std::optional<AudioSource> source,
                   const std::string& detail, const std::optional<std::string>& requested,
                   std::uint32_t attempts) {
  const std::string src(source ? to_string(*source) : std::string_view{});
  switch (kind) {
    case CaptureErrorKind::DeviceNotFound:
      return "nenhum dispositivo de audio encontrado para " + src +
             " (id solicitado: " + requested_text(requested) + ")";
    case CaptureErrorKind::PermissionDenied:
      return "permissao negada pelo SO para acessar o dispositivo de " + src +
             " (verifique Configuracoes > Privacidade > Microfone no Windows)";
    case CaptureErrorKind::StreamBuildFailed:
      return "falha ao construir o stream de " + src + ": " + detail;
    case CaptureErrorKind::StreamStartFailed:
      return "falha ao iniciar o stream de " + src + ": " + detail;
    case CaptureErrorKind::StreamInterrupted:
      return "stream de " + src + " interrompido inesperadamente: " + detail;
    case CaptureErrorKind::RecoveryExhausted:
      return "recuperacao do stream de " + src + " falhou definitivamente apos " +
             std::to_string(attempts) + " tentativas";
    case CaptureErrorKind::EnumerationFailed:
      return "falha ao enumerar dispositivos de audio: " + detail;
    case CaptureErrorKind::InvalidState:
      return "operacao invalida no estado atual da captura: " + detail;
    case CaptureErrorKind::Unsupported:
      return "recurso nao suportado nesta plataforma/versao: " + detail;
    case CaptureErrorKind::NativeError:
      return "erro nativo do sistema operacional: " + detail;
  }
  return detail;
}

}  // namespace

CaptureError::CaptureError(CaptureErrorKind kind, std::optional<AudioSource> source,
                           std::string detail)
    : kind_(kind), source_(source), detail_(std::move(detail)) {
  message_ = render(kind_, source_, detail_, requested_, attempts_);
}

CaptureError CaptureError::device_not_found(AudioSource source,
                                            std::optional<std::string> requested) {
  CaptureError e(CaptureErrorKind::DeviceNotFound, source, {});
  e.requested_ = std::move(requested);
  e.message_ = render(e.kind_, e.source_, e.detail_, e.requested_, e.attempts_);
  return e;
}

CaptureError CaptureError::permission_denied(AudioSource source) {
  return {CaptureErrorKind::PermissionDenied, source, {}};
}

CaptureError CaptureError::stream_build_failed(AudioSource source, std::string detail) {
  return {CaptureErrorKind::StreamBuildFailed, source, std::move(detail)};
}

CaptureError CaptureError::stream_start_failed(AudioSource source, std::string detail) {
  return {CaptureErrorKind::StreamStartFailed, source, std::move(detail)};
}

CaptureError CaptureError::stream_interrupted(AudioSource source, std::string detail) {
  return {CaptureErrorKind::StreamInterrupted, source, std::move(detail)};
}

CaptureError CaptureError::recovery_exhausted(AudioSource source, std::uint32_t attempts) {
  CaptureError e(CaptureErrorKind::RecoveryExhausted, source, {});
  e.attempts_ = attempts;
  e.message_ = render(e.kind_, e.source_, e.detail_, e.requested_, e.attempts_);
  return e;
}

CaptureError CaptureError::enumeration_failed(std::string detail) {
  return {CaptureErrorKind::EnumerationFailed, std::nullopt, std::move(detail)};
}

CaptureError CaptureError::invalid_state(std::string detail) {
  return {CaptureErrorKind::InvalidState, std::nullopt, std::move(detail)};
}

CaptureError CaptureError::unsupported(std::string detail) {
  return {CaptureErrorKind::Unsupported, std::nullopt, std::move(detail)};
}

CaptureError CaptureError::native_error(std::string detail) {
  return {CaptureErrorKind::NativeError, std::nullopt, std::move(detail)};
}

}  // namespace audio_capture
