/*
 * Asks a PulseAudio server for its default device names, sources and sinks, blocking the calling
 * thread meanwhile. The constructor turns the loop until the context is ready; each question then
 * starts an operation whose callback fills an Answer on the caller's stack while wait turns the
 * same loop. Callbacks run inside pa_mainloop_iterate on that same thread, so no lock is needed.
 * Failures surface as a DeviceError carrying the context's error text.
 */
#include "platform/linux/pulse_query.h"

#include <string>

namespace audio_capture::pulse {
namespace {

// Building a std::string from null is undefined, so an absent name becomes an empty one.
std::string text(const char* value) { return value ? value : ""; }

}  // namespace

Query::Query() : loop_(pa_mainloop_new()) {
  if (!loop_) throw device::DeviceError("falha ao criar o laco de eventos do PulseAudio");
  context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), "Vel Oro"));
  if (!context_) throw device::DeviceError("falha ao criar o contexto do PulseAudio");
  // Without NOAUTOSPAWN, libpulse might start a server just to answer a question.
  if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    for (;;) {
      const auto state = pa_context_get_state(context_.get());
      if (state == PA_CONTEXT_READY) return;
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      // The 1 makes the call sleep until something happens, so the loop does not spin.
      if (pa_mainloop_iterate(loop_.get(), 1, nullptr) < 0) break;
    }
  }
  throw device::DeviceError(std::string("falha ao conectar ao servidor de audio: ") +
                            pa_strerror(pa_context_errno(context_.get())));
}

// `answered` has to be a reference: the callback sets it while the loop below runs, after the call
// was made.
void Query::wait(pa_operation* raw, const bool& answered) {
  const Operation operation(raw);
  // A null operation means the request could not be issued, and falls through to the throw.
  if (operation) {
    while (pa_operation_get_state(operation.get()) == PA_OPERATION_RUNNING) {
      if (pa_mainloop_iterate(loop_.get(), 1, nullptr) < 0) break;
    }
    // An operation also ends as done when its callback was given an error, so both conditions are
    // needed.
    if (pa_operation_get_state(operation.get()) == PA_OPERATION_DONE && answered) return;
  }
  throw device::DeviceError(std::string("falha ao consultar o servidor de audio: ") +
                            pa_strerror(pa_context_errno(context_.get())));
}

// A reply, or its absence: on an error or a time-out libpulse calls back with
// no info at all (and a negative end-of-list for the lists).
template <typename T>
struct Answer {
  T value{};
  bool answered = false;
};

ServerDefaults Query::defaults() {
  Answer<ServerDefaults> answer;
  wait(pa_context_get_server_info(
           context_.get(),
           [](pa_context*, const pa_server_info* info, void* out) {
             if (!info) return;
             auto& answer = *static_cast<Answer<ServerDefaults>*>(out);
             answer.value.sink = text(info->default_sink_name);
             answer.value.source = text(info->default_source_name);
             answer.answered = true;
           },
           &answer),
       answer.answered);
  return answer.value;
}

std::vector<Endpoint> Query::sources() {
  Answer<std::vector<Endpoint>> answer;
  wait(pa_context_get_source_info_list(
           context_.get(),
           [](pa_context*, const pa_source_info* info, int eol, void* out) {
             auto& answer = *static_cast<Answer<std::vector<Endpoint>>*>(out);
             // Entries come with eol 0, the end of the list with a positive eol, an error with a
             // negative one. A server with no devices thus gives an empty list, while a list that
             // breaks off halfway throws instead of coming back short.
             if (eol != 0 || !info) {
               answer.answered = eol > 0;
               return;
             }
             // A valid index here marks a sink's monitor, which sinks() already covers.
             if (info->monitor_of_sink != PA_INVALID_INDEX) return;
             answer.value.push_back({text(info->name), text(info->description), device::Direction::capture,
                                     text(info->name), info->sample_spec, info->channel_map});
           },
           &answer),
       answer.answered);
  return answer.value;
}

std::vector<Endpoint> Query::sinks() {
  Answer<std::vector<Endpoint>> answer;
  wait(pa_context_get_sink_info_list(
           context_.get(),
           [](pa_context*, const pa_sink_info* info, int eol, void* out) {
             auto& answer = *static_cast<Answer<std::vector<Endpoint>>*>(out);
             if (eol != 0 || !info) {
               answer.answered = eol > 0;
               return;
             }
             // A sink cannot be recorded directly: one named "out" with monitor "out.monitor"
             // keeps name "out" and gets record_from "out.monitor".
             answer.value.push_back({text(info->name), text(info->description), device::Direction::render,
                                     text(info->monitor_source_name), info->sample_spec, info->channel_map});
           },
           &answer),
       answer.answered);
  return answer.value;
}

}  // namespace audio_capture::pulse
