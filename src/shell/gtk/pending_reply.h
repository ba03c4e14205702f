#pragma once

#include "shell/shell.h"

#include <webkit2/webkit2.h>

namespace veloro::shell::gtk {

// A responder for one bridge message: callable once from any thread; the
// answer travels to the main thread, where WebKit settles the page's promise.
// A message left unanswered is rejected when the responder is dropped.
Responder make_responder(WebKitScriptMessageReply* reply, JSCContext* context);

}  // namespace veloro::shell::gtk
