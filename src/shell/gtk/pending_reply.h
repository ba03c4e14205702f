#pragma once

#include "shell/shell.h"

#include <webkit2/webkit2.h>

namespace veloro::shell::gtk {

// A responder for one bridge message from a page's extension: callable once
// from any thread; the answer travels to the main thread, where it goes back
// as the message's reply and settles the page's promise. A message left
// unanswered is refused when the responder is dropped.
Responder make_responder(WebKitUserMessage* message);

}  // namespace veloro::shell::gtk
