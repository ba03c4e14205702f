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
  // Throws device::DeviceError when the server cannot be reached.
  Query();

  ServerDefaults defaults();
  // Sources that are not monitors of a sink: the capture endpoints.
  std::vector<Endpoint> sources();
  // Sinks, recorded through their monitor sources: the render endpoints.
  std::vector<Endpoint> sinks();

 private:
  void wait(pa_operation* operation);

  Mainloop loop_;
  Context context_;
};

}  // namespace audio_capture::pulse
