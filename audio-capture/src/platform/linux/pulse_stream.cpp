#include "platform/linux/pulse_stream.h"

#include <cstdint>
#include <utility>

namespace audio_capture::pulse {
namespace {

constexpr const char* kDeviceGone = "o dispositivo associado ao stream nao esta mais disponivel";

// Ten buffers a second per source. Each one wakes the capture thread, the
// page and the speech socket in turn, so their number, not their size, is
// what a transcribed round costs. The speech service takes 20 to 250 ms of
// audio per message, and its own delay is far longer than the 100 ms a
// buffer waits. A shorter fragment also keeps the sound server awake more
// often.
constexpr pa_usec_t kFragment = 100 * PA_USEC_PER_MSEC;

pa_sample_format_t pulse_format(device::SampleFormat format) {
  switch (format) {
    case device::SampleFormat::I16: return PA_SAMPLE_S16LE;
    case device::SampleFormat::F32: return PA_SAMPLE_FLOAT32LE;
    default:
      throw device::DeviceError("formato de amostra nao suportado: " +
                                std::string(device::to_string(format)));
  }
}

}  // namespace

RecordStream::Session::~Session() {
  if (loop) pa_threaded_mainloop_stop(loop.get());
  // Disconnecting reports state changes synchronously, on this thread: a
  // release is not a failure to report.
  if (stream) {
    pa_stream_set_state_callback(stream.get(), nullptr, nullptr);
    pa_stream_set_read_callback(stream.get(), nullptr, nullptr);
  }
  if (context) pa_context_set_state_callback(context.get(), nullptr, nullptr);
  stream.reset();
  context.reset();
  loop.reset();
}

RecordStream::RecordStream(const Endpoint& endpoint, const device::StreamConfig& config,
                           device::DataCallback on_data, device::ErrorCallback on_error)
    : on_data_(std::move(on_data)), on_error_(std::move(on_error)) {
  connect();
  const LoopLock lock(session_.loop.get());
  open(endpoint, config);
  built_ = true;
}

std::string RecordStream::last_error() const {
  return pa_strerror(pa_context_errno(session_.context.get()));
}

void RecordStream::connect() {
  session_.loop.reset(pa_threaded_mainloop_new());
  if (!session_.loop) throw device::DeviceError("falha ao criar o laco de eventos do PulseAudio");
  pa_threaded_mainloop_set_name(session_.loop.get(), "veloro-pulse");
  session_.context.reset(
      pa_context_new(pa_threaded_mainloop_get_api(session_.loop.get()), "Vel Oro"));
  if (!session_.context) throw device::DeviceError("falha ao criar o contexto do PulseAudio");
  pa_context_set_state_callback(session_.context.get(), on_context_state, this);
  if (pa_context_connect(session_.context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(session_.loop.get()) < 0) {
    throw device::DeviceError("falha ao conectar ao servidor de audio: " + last_error());
  }
  const LoopLock lock(session_.loop.get());
  for (;;) {
    const auto state = pa_context_get_state(session_.context.get());
    if (state == PA_CONTEXT_READY) return;
    if (!PA_CONTEXT_IS_GOOD(state)) {
      throw device::DeviceError("falha ao conectar ao servidor de audio: " + last_error());
    }
    pa_threaded_mainloop_wait(session_.loop.get());
  }
}

void RecordStream::open(const Endpoint& endpoint, const device::StreamConfig& config) {
  pa_sample_spec sample_spec{pulse_format(config.format), config.sample_rate,
                      static_cast<std::uint8_t>(config.channels)};
  pa_channel_map map = endpoint.channel_map;
  if (map.channels != sample_spec.channels) {
    pa_channel_map_init_extend(&map, sample_spec.channels, PA_CHANNEL_MAP_DEFAULT);
  }
  session_.stream.reset(pa_stream_new(session_.context.get(), "captura", &sample_spec, &map));
  if (!session_.stream) throw device::DeviceError("falha ao criar o stream: " + last_error());
  pa_stream_set_state_callback(session_.stream.get(), on_stream_state, this);
  pa_stream_set_read_callback(session_.stream.get(), on_read, this);

  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(-1);
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragment, &sample_spec));
  whole_bytes_ = pa_usec_to_bytes(kFragment / 2, &sample_spec);
  // A stream that followed its device elsewhere would record the wrong thing
  // in the wrong format: losing the device must end it instead.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED |
                                                    PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(session_.stream.get(), endpoint.record_from.c_str(), &attr,
                               flags) < 0) {
    throw device::DeviceError("falha ao abrir a gravacao de " + endpoint.record_from + ": " +
                              last_error());
  }
  for (;;) {
    const auto state = pa_stream_get_state(session_.stream.get());
    if (state == PA_STREAM_READY) return;
    if (!PA_STREAM_IS_GOOD(state)) {
      throw device::DeviceError("falha ao abrir a gravacao de " + endpoint.record_from + ": " +
                                last_error());
    }
    pa_threaded_mainloop_wait(session_.loop.get());
  }
}

void RecordStream::play() {
  const LoopLock lock(session_.loop.get());
  if (failed_) throw device::DeviceError(kDeviceGone);
  struct Outcome {
    pa_threaded_mainloop* loop;
    bool ok = false;
  } outcome{session_.loop.get()};
  const Operation operation(pa_stream_cork(
      session_.stream.get(), 0,
      [](pa_stream*, int success, void* out) {
        auto& o = *static_cast<Outcome*>(out);
        o.ok = success != 0;
        pa_threaded_mainloop_signal(o.loop, 0);
      },
      &outcome));
  if (!operation) throw device::DeviceError(kDeviceGone);
  while (pa_operation_get_state(operation.get()) == PA_OPERATION_RUNNING) {
    pa_threaded_mainloop_wait(session_.loop.get());
  }
  if (!outcome.ok || failed_) throw device::DeviceError(kDeviceGone);
}

void RecordStream::fail(const std::string& description) {
  if (failed_) return;
  failed_ = true;
  if (!built_) return;
  auto on_error = std::move(on_error_);
  on_data_ = nullptr;
  on_error_ = nullptr;
  if (on_error) on_error(description);
}

void RecordStream::on_context_state(pa_context* context, void* self) {
  auto& stream = *static_cast<RecordStream*>(self);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
    stream.fail("conexao com o servidor de audio perdida: " + stream.last_error());
  }
  pa_threaded_mainloop_signal(stream.session_.loop.get(), 0);
}

void RecordStream::on_stream_state(pa_stream* raw, void* self) {
  auto& stream = *static_cast<RecordStream*>(self);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(raw))) {
    stream.fail("o servidor de audio encerrou o stream: " + stream.last_error());
  }
  pa_threaded_mainloop_signal(stream.session_.loop.get(), 0);
}

void RecordStream::on_read(pa_stream* raw, std::size_t, void* self) {
  auto& stream = *static_cast<RecordStream*>(self);
  const void* data = nullptr;
  std::size_t bytes = 0;
  // The server sends a period in pieces cut wherever its memory blocks end,
  // followed now and then by a stray of a few samples in a packet of its own.
  // Each buffer handed over costs the caller a frame, so pieces shorter than
  // half a period wait to be joined to what follows.
  auto& pending = stream.pending_;
  const auto flush = [&] {
    if (!pending.empty() && stream.on_data_) stream.on_data_(pending);
    pending.clear();
  };
  while (pa_stream_peek(raw, &data, &bytes) == 0 && bytes > 0) {
    const auto piece = std::span(static_cast<const std::byte*>(data), bytes);
    if (!data) {
      // A hole (no data for a stretch of the stream) carries nothing to
      // convert, and what came before it does not run on into what follows.
      flush();
    } else if (pending.empty() && bytes >= stream.whole_bytes_) {
      if (stream.on_data_) stream.on_data_(piece);
    } else {
      pending.insert(pending.end(), piece.begin(), piece.end());
    }
    pa_stream_drop(raw);
  }
  if (pending.size() >= stream.whole_bytes_) flush();
}

}  // namespace audio_capture::pulse
