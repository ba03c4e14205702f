// A short-lived, blocking connection for asking the server about its devices.
#pragma once

#include "platform/linux/pulse_endpoint.h"
#include "platform/linux/pulse_handles.h"

#include <string>
#include <vector>

namespace audio_capture::pulse {

struct ServerDefaults {
  std::string sink;
  std::string source;
};

class Query {
 public:
  // Throws device::DeviceError when the server cannot be reached; so does
  // every question it does not answer (an error, or no reply in libpulse's
  // time limit).
  Query();

  ServerDefaults defaults();
  // Sources that are not monitors of a sink: the capture endpoints.
  std::vector<Endpoint> sources();
  // Sinks, recorded through their monitor sources: the render endpoints.
  std::vector<Endpoint> sinks();

 private:
  // Runs the loop until the operation ends; throws unless `answered` was set
  // by its callback.
  void wait(pa_operation* operation, const bool& answered);

  Mainloop loop_;
  Context context_;
};

}  // namespace audio_capture::pulse
