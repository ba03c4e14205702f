#include "shell/gtk/pending_reply.h"

#include "shell/gtk/main_thread.h"

#include <memory>

namespace veloro::shell::gtk {
namespace {

class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~PendingReply() {
    if (!answered_) answer(fail("o host não respondeu à chamada"));
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const Result<std::string>& outcome) {
    if (answered_) return;
    answered_ = true;
    if (!outcome) {
      webkit_script_message_reply_return_error_message(reply_, outcome.error().c_str());
      return;
    }
    JSCValue* value = jsc_value_new_string(context_, outcome.value().c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

// WebKit objects are released on the main thread, wherever the last
// reference to the reply went.
struct ReleaseOnMain {
  void operator()(PendingReply* pending) const {
    if (on_main_thread()) {
      std::unique_ptr<PendingReply>{pending};
      return;
    }
    post_to_main([pending] { std::unique_ptr<PendingReply>{pending}; });
  }
};

}  // namespace

Responder make_responder(WebKitScriptMessageReply* reply, JSCContext* context) {
  std::shared_ptr<PendingReply> pending(std::make_unique<PendingReply>(reply, context).release(), ReleaseOnMain{});
  return [pending](Result<std::string> outcome) {
    if (on_main_thread()) {
      pending->answer(outcome);
      return;
    }
    post_to_main([pending, outcome = std::move(outcome)] { pending->answer(outcome); });
  };
}

}  // namespace veloro::shell::gtk
