/*
 * Turns the setter's yes-or-no answers into a result: the first value accepted ends the attempts,
 * and two refusals mean unsupported.
 */
#include "platform/windows/display_affinity.h"

namespace veloro::platform::windows {

CaptureExclusion exclude_with_fallback(const AffinitySetter& set) {
  if (set(DisplayAffinity::exclude_from_capture)) return CaptureExclusion::excluded;
  if (set(DisplayAffinity::monitor)) return CaptureExclusion::degraded;
  return CaptureExclusion::unsupported;
}

}  // namespace veloro::platform::windows
