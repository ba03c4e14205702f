#include "shell/gtk/bridge_script.h"

#include <nlohmann/json.hpp>

namespace veloro::shell::gtk {
namespace {

// Kept as one raw string so the page side of the bridge reads as it runs.
// Our web-process extension defines the post function in the main frame of
// a document of the application's origin only; it calls back with the
// host's JSON text, or with the host's failure text, which pages get as a
// plain string.
constexpr std::string_view script_body = R"js(
((APP_ORIGIN, LABEL) => {
  if (window.__veloroShell || !location.href.startsWith(APP_ORIGIN + "/")) return;
  const send = window.__veloroShellPost;
  if (typeof send !== "function") return;
  const post = (message) => new Promise((resolve, reject) => send(JSON.stringify(message), resolve, reject))
    .then((text) => (typeof text === "string" && text !== "" ? JSON.parse(text) : null));
  const report = (error) => console.error("[veloro] falha num ouvinte do shell:", error);

  const listeners = new Map();
  const deliver = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const h of [...handlers]) {
      try { h(payload); } catch (error) { report(error); }
    }
  };
  const listen = async (event, handler) => {
    if (typeof handler !== "function") throw "listen: o ouvinte deve ser uma função";
    let handlers = listeners.get(event);
    const first = !handlers;
    if (first) {
      handlers = new Set();
      listeners.set(event, handlers);
    }
    const entry = (payload) => handler(payload);
    handlers.add(entry);
    if (first) {
      try {
        await post({ kind: "listen", event });
      } catch (error) {
        handlers.delete(entry);
        if (handlers.size === 0 && listeners.get(event) === handlers) listeners.delete(event);
        throw error;
      }
    }
    return async () => {
      if (!handlers.delete(entry) || handlers.size > 0 || listeners.get(event) !== handlers) return;
      listeners.delete(event);
      await post({ kind: "unlisten", event });
    };
  };

  const shortcuts = new Map();
  const fire = (accelerator, state) => {
    const handler = shortcuts.get(accelerator);
    if (!handler) return;
    try { handler({ state }); } catch (error) { report(error); }
  };
  const registerShortcut = async (accelerator, handler) => {
    if (typeof handler !== "function") throw "registerShortcut: o tratador deve ser uma função";
    await post({ kind: "shortcut-register", accelerator });
    shortcuts.set(accelerator, handler);
  };
  const unregisterShortcut = async (accelerator) => {
    await post({ kind: "shortcut-unregister", accelerator });
    shortcuts.delete(accelerator);
  };

  const op = (name) => () => post({ kind: "window", op: name }).then(() => undefined);
  const shell = Object.freeze({
    invoke: (command, args = {}) => post({ kind: "invoke", command, args }),
    listen,
    window: Object.freeze({ label: LABEL, show: op("show"), hide: op("hide"), minimize: op("minimize"), close: op("close") }),
    registerShortcut,
    unregisterShortcut,
  });
  Object.defineProperty(window, "__veloroShell", { value: shell });
  Object.defineProperty(window, "__veloroShellDeliver", { value: deliver });
  // The host's web-process extension calls this with the samples already in a
  // Float32Array and the other members already parsed; "samples" stays first.
  Object.defineProperty(window, "__veloroShellDeliverSamples", {
    value: (event, samples, members) => deliver(event, { samples, ...members }),
  });
  Object.defineProperty(window, "__veloroShellShortcut", { value: fire });
})
)js";

}  // namespace

std::string bridge_script(std::string_view label, std::string_view app_origin) {
  return std::string(script_body) + "(" + nlohmann::json(app_origin).dump() + ", " + nlohmann::json(label).dump() +
         ");\n";
}

std::string event_delivery_script(std::string_view event, std::string_view payload) {
  std::string script = "window.__veloroShellDeliver && window.__veloroShellDeliver(";
  script.reserve(script.size() + event.size() + payload.size() + 8);
  script += nlohmann::json(event).dump();
  script += ',';
  script += payload;
  script += ");";
  return script;
}

std::string shortcut_delivery_script(std::string_view accelerator, std::string_view state) {
  return "window.__veloroShellShortcut && window.__veloroShellShortcut(" + nlohmann::json(accelerator).dump() +
         "," + nlohmann::json(state).dump() + ");";
}

}  // namespace veloro::shell::gtk
