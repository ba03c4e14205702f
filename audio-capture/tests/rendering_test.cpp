// The texts users and logs see: error messages and event renderings.
#include "audio_capture/error.h"
#include "audio_capture/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace audio_capture {
namespace {

struct Case {
  std::string rendered;
  std::string expected;
};

TEST(CaptureErrorText, EveryKindRendersItsFixedText) {
  const std::vector<Case> cases = {
      {CaptureError::device_not_found(AudioSource::System, std::nullopt).message(),
       "nenhum dispositivo de audio encontrado para System (id solicitado: None)"},
      {CaptureError::device_not_found(AudioSource::Microphone, "USB Mic").message(),
       "nenhum dispositivo de audio encontrado para Microphone (id solicitado: Some(\"USB Mic\"))"},
      {CaptureError::permission_denied(AudioSource::Microphone).message(),
       "permissao negada pelo SO para acessar o dispositivo de Microphone (verifique "
       "Configuracoes > Privacidade > Microfone no Windows)"},
      {CaptureError::stream_build_failed(AudioSource::System, "formato de amostra nao suportado: I32")
           .message(),
       "falha ao construir o stream de System: formato de amostra nao suportado: I32"},
      {CaptureError::stream_start_failed(AudioSource::Microphone, "x").message(),
       "falha ao iniciar o stream de Microphone: x"},
      {CaptureError::stream_interrupted(AudioSource::System, "y").message(),
       "stream de System interrompido inesperadamente: y"},
      {CaptureError::recovery_exhausted(AudioSource::System, 3).message(),
       "recuperacao do stream de System falhou definitivamente apos 3 tentativas"},
      {CaptureError::enumeration_failed("z").message(),
       "falha ao enumerar dispositivos de audio: z"},
      {CaptureError::invalid_state("captura ja esta em andamento; chame stop() antes de iniciar "
                                   "novamente")
           .message(),
       "operacao invalida no estado atual da captura: captura ja esta em andamento; chame stop() "
       "antes de iniciar novamente"},
      {CaptureError::unsupported("w").message(),
       "recurso nao suportado nesta plataforma/versao: w"},
      {CaptureError::native_error("v").message(), "erro nativo do sistema operacional: v"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rendered, c.expected);
}

TEST(CaptureErrorText, RequestedNameIsQuotedWithEscapes) {
  const std::vector<Case> cases = {
      {quote(""), "\"\""},
      {quote("Fone \"Pro\" C:\\x"), "\"Fone \\\"Pro\\\" C:\\\\x\""},
      {quote("a\tb\rc\nd"), "\"a\\tb\\rc\\nd\""},
      {quote(std::string("nul\0esc\x1b del\x7f", 13)), "\"nul\\u{0}esc\\u{1b} del\\u{7f}\""},
      {quote("Microfone (Áudio) 🎤"), "\"Microfone (Áudio) 🎤\""},
      {quote("zero\u200Bwidth\u00A0nbsp"), "\"zero\\u{200b}width\u00A0nbsp\""},
      {quote("broken\xC3("), "\"broken\\u{fffd}(\""},
      {quote("'single'"), "\"'single'\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rendered, c.expected);

  const auto error = CaptureError::device_not_found(AudioSource::Microphone, "say \"hi\"\n");
  EXPECT_EQ(error.message(),
            "nenhum dispositivo de audio encontrado para Microphone (id solicitado: Some(\"say "
            "\\\"hi\\\"\\n\"))");
  EXPECT_EQ(error.requested_device(), "say \"hi\"\n");
  EXPECT_STREQ(error.what(), error.message().c_str());
}

TEST(CaptureEventText, EveryVariantRendersFieldsInOrder) {
  const AudioDeviceInfo device{"alsa_output.pci", "Alto-falantes \"HD\"", false,
                               DeviceKind::Speakers};
  const std::vector<Case> cases = {
      {to_string(CaptureEvent{SourceHealthChanged{AudioSource::Microphone, SourceHealth::Degraded}}),
       "SourceHealthChanged { source: Microphone, health: Degraded }"},
      {to_string(CaptureEvent{SystemModeChanged{SystemCaptureMode::FullDeviceLoopback}}),
       "SystemModeChanged { mode: FullDeviceLoopback }"},
      {to_string(device),
       "AudioDeviceInfo { id: \"alsa_output.pci\", name: \"Alto-falantes \\\"HD\\\"\", "
       "is_default: false, kind: Speakers }"},
      {to_string(CaptureEvent{DeviceChanged{AudioSource::System, device}}),
       "DeviceChanged { source: System, new_device: AudioDeviceInfo { id: \"alsa_output.pci\", "
       "name: \"Alto-falantes \\\"HD\\\"\", is_default: false, kind: Speakers } }"},
      {to_string(CaptureEvent{EchoRiskChanged{true}}),
       "EchoRiskChanged { headphones_connected: true }"},
      {to_string(CaptureEvent{RecoveryAttempt{AudioSource::System, 2, 18446744073709551615u}}),
       "RecoveryAttempt { source: System, attempt: 2, delay_ms: 18446744073709551615 }"},
      {to_string(CaptureEvent{RecoveryFailed{AudioSource::Microphone, 4294967295u}}),
       "RecoveryFailed { source: Microphone, attempts: 4294967295 }"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rendered, c.expected);
}

}  // namespace
}  // namespace audio_capture
