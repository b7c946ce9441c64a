/*
 * Connects the page's script messages to the application's command handlers. on_message accepts
 * messages only from the app page and wraps each reply in a shared PendingReply. It reads {cmd,
 * args} into a call and passes it, with a ScriptResponder, to the invoke handler. Unknown names
 * are rejected with not_found's value. Responders may answer from any thread; each answer is
 * posted to the main thread as {"ok":...} or {"err":...}, and only the first reaches the page.
 */
#include "platform/gtk/invoke_bridge.hpp"

#include <memory>
#include <optional>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/main_loop.hpp"
#include "platform/gtk/navigation_policy.hpp"
#include "support/json.hpp"

namespace harvio::platform::gtk {

namespace {

// One call waiting for its answer. Touched and destroyed on the main thread only.
class PendingReply {
 public:
  // Takes its own reference to both the reply and the context; both are released when the
  // PendingReply is destroyed.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() { webkit_script_message_reply_unref(reply_); }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Only the first answer counts. The page gets the envelope as its text and
  // parses it itself: a value built here would be serialised and rebuilt in
  // the web process, about ten times the cost of the page's own parse.
  void finish(const std::string& envelope_json) {
    if (answered_) {
      return;
    }
    answered_ = true;
    GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), envelope_json.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
  bool answered_ = false;
};

std::shared_ptr<PendingReply> make_pending(WebKitScriptMessageReply* reply, JSCContext* context) {
  // The deleter posts the delete to the main thread, because the last shared reference may drop on
  // a worker thread.
  return {new PendingReply(reply, context),
          [](PendingReply* pending) { invoke_on_main([pending] { delete pending; }); }};
}

class ScriptResponder final : public commands::Responder {
 public:
  explicit ScriptResponder(std::shared_ptr<PendingReply> pending) : pending_(std::move(pending)) {}
  void resolve(std::string value_json) override { send(answer_envelope("ok", value_json)); }
  void reject(const json::Value& value) override {
    send(answer_envelope("err", json::write(value)));
  }

 private:
  void send(std::string text) {
    // The task holds a copy of the shared pointer, so the reply outlives the responder until the
    // queued answer has run.
    invoke_on_main([pending = pending_, text = std::move(text)] { pending->finish(text); });
  }
  std::shared_ptr<PendingReply> pending_;
};

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  // A missing or non-string property gives none, e.g. a message whose cmd is 5 is not a call.
  if (!value || !jsc_value_is_string(value.get())) {
    return std::nullopt;
  }
  GCharPtr text(jsc_value_to_string(value.get()));
  return std::string(text.get());
}

// Reads {cmd, args}; none when the message is not a call.
std::optional<commands::Call> read_call(JSCValue* message) {
  if (!jsc_value_is_object(message)) {
    return std::nullopt;
  }
  auto command = string_property(message, "cmd");
  if (!command) {
    return std::nullopt;
  }
  commands::Call call{.command = std::move(*command)};
  GObjectPtr<JSCValue> args(jsc_value_object_get_property(message, "args"));
  // Missing, undefined or null args give a call with default-constructed args.
  if (!args || jsc_value_is_undefined(args.get()) || jsc_value_is_null(args.get())) {
    return call;
  }
  // Binary args are not converted here; the call only carries the flag saying they are bytes.
  if (jsc_value_is_array_buffer(args.get()) || jsc_value_is_typed_array(args.get())) {
    call.bytes_payload = true;
    return call;
  }
  // Any other args travel as JSON text through json::parse; args that cannot be written or parsed
  // make the message not a call.
  GCharPtr text(jsc_value_to_json(args.get(), 0));
  if (!text) {
    return std::nullopt;
  }
  auto parsed = json::parse(text.get());
  if (!parsed) {
    return std::nullopt;
  }
  call.args = std::move(*parsed);
  return call;
}

struct Bridge {
  WebKitWebView* view;
  BridgeHandlers handlers;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
  auto& bridge = *static_cast<Bridge*>(user_data);
  const char* shown = webkit_web_view_get_uri(bridge.view);
  // Checked on every message, since the view may have navigated away from the app page.
  if (shown == nullptr || !is_app_page(shown)) {
    return TRUE;  // not our page: the call is never answered
  }
  auto pending = make_pending(reply, jsc_value_get_context(message));
  auto call = read_call(message);
  if (!call) {
    // A malformed message is answered at once; this already runs on the main thread.
    pending->finish(
        answer_envelope("err", json::write(json::Value("the message is not a command call"))));
    return TRUE;
  }
  // The name is copied before the call is moved into invoke, because not_found needs it
  // afterwards.
  const auto command = call->command;
  auto responder = std::make_shared<ScriptResponder>(pending);
  if (!bridge.handlers.invoke(std::move(*call), responder)) {
    // Should invoke have answered anyway, finish ignores this second answer.
    responder->reject(bridge.handlers.not_found(command));
  }
  return TRUE;
}

}  // namespace

std::string answer_envelope(std::string_view key, std::string_view text) {
  std::string envelope;
  // The five extra bytes are {" and ": and }, e.g. key ok and text 1 give {"ok":1}; text is
  // inserted as it is and must already be JSON.
  envelope.reserve(key.size() + text.size() + 5);
  envelope += "{\"";
  envelope += key;
  envelope += "\":";
  envelope += text;
  envelope += '}';
  return envelope;
}

void attach_invoke_bridge(WebKitUserContentManager* content, WebKitWebView* view,
                          BridgeHandlers handlers) {
  // The signal connection owns the Bridge: its destroy notify deletes it when the handler is
  // disconnected.
  auto* bridge = new Bridge{view, std::move(handlers)};
  g_signal_connect_data(
      content, "script-message-with-reply-received::harvio", G_CALLBACK(on_message), bridge,
      [](gpointer data, GClosure*) { delete static_cast<Bridge*>(data); }, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeName,
                                                                         nullptr);
}

}  // namespace harvio::platform::gtk
