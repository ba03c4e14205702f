#include "shell/gtk/pending_reply.h"

#include "shell/gtk/bridge_message.h"
#include "shell/gtk/main_thread.h"

#include <memory>

namespace veloro::shell::gtk {
namespace {

class PendingReply {
 public:
  explicit PendingReply(WebKitUserMessage* message) : message_(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}

  ~PendingReply() {
    if (!answered_) answer(fail("o host não respondeu à chamada"));
    g_object_unref(message_);
  }

  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const Result<std::string>& outcome) {
    if (answered_) return;
    answered_ = true;
    const std::string& text = outcome ? outcome.value() : outcome.error();
    webkit_user_message_send_reply(
        message_, webkit_user_message_new(bridge_message, g_variant_new(bridge_reply_format, outcome.ok(), text.c_str())));
  }

 private:
  WebKitUserMessage* message_;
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

Responder make_responder(WebKitUserMessage* message) {
  std::shared_ptr<PendingReply> pending(std::make_unique<PendingReply>(message).release(), ReleaseOnMain{});
  return [pending](Result<std::string> outcome) {
    if (on_main_thread()) {
      pending->answer(outcome);
      return;
    }
    post_to_main([pending, outcome = std::move(outcome)] { pending->answer(outcome); });
  };
}

}  // namespace veloro::shell::gtk
