// Loaded by every test page: reports what the page sees and carries out the
// actions the test queues for it.
// Test pages name themselves; the application's own pages go by their file.
const page = document.documentElement.dataset.page ?? location.pathname.replace(/^\/|\.html$/g, "");
// Pages of the embedded bundle live on another origin than the test's server.
const server = document.documentElement.dataset.server ?? "";
const shell = window.__veloroShell;

export const report = (data) =>
  fetch(`${server}/report`, { method: "POST", body: JSON.stringify({ page, ...data }) });

// Per event name, how long after its timestampMs each event reached this page,
// on the page's clock; the caller knows what the timestamps count from.
const probes = new Map();

// The last pointer presses, releases and clicks the page received, whatever
// handled them, so a test can wait for its click to arrive and say what
// arrived instead.
const pointerEvents = [];
let pointerSerial = 0;

// Where the page's sheet sits in its view: a page that shows only part of
// its sheet has the sheet moved under the view, and the window's
// coordinates are the sheet's.
const sheetCorner = () => document.querySelector("[data-sheet]")?.getBoundingClientRect() ?? { x: 0, y: 0 };
const nameOf = (target) =>
  target instanceof Element ? `${target.localName}${target.id ? `#${target.id}` : ""}${target.classList.length ? `.${[...target.classList].join(".")}` : ""}` : String(target);
for (const type of ["pointerdown", "mousedown", "mouseup", "click"]) {
  window.addEventListener(type, (event) => {
    // Which marked element the event was for, read as it happens: a click
    // may remove its own target.
    const mark = event.target instanceof Element ? event.target.closest("[data-e2e-click]")?.getAttribute("data-e2e-click") : null;
    // On the wall clock, which the test's own clock can be compared with.
    // Where, in the window, as the queries answer.
    const sheet = sheetCorner();
    const at = [event.clientX - sheet.x, event.clientY - sheet.y];
    pointerEvents.push({ n: ++pointerSerial, type, target: event.target, mark, at, wallMs: Date.now() });
    if (pointerEvents.length > 12) pointerEvents.shift();
  }, true);
}

const describe = (error) => ({ type: typeof error, text: typeof error === "string" ? error : String(error) });

async function carryOut(action) {
  try {
    if (action.invoke) return { ok: true, value: await shell.invoke(action.invoke, action.args) };
    if (action.window) return { ok: true, value: await shell.window[action.window]() };
    if (action.call) {
      const [object, method] = action.call;
      return { ok: true, value: (await window[object][method]()) ?? null };
    }
    if (action.query) {
      const element = document.querySelector(action.query);
      if (!element) return { ok: true, value: null };
      // In the window.
      const { x, y, width, height } = element.getBoundingClientRect();
      const sheet = sheetCorner();
      return { ok: true, value: { hidden: element.closest("[hidden]") !== null, x: x - sheet.x, y: y - sheet.y, width, height } };
    }
    // Marks the element a click is about to be sent to; then whether a click
    // reached it, and what the page received.
    if (action.markForClick) {
      const element = document.querySelector(action.markForClick);
      if (!element) return { ok: true, value: null };
      const mark = String(++pointerSerial);
      element.setAttribute("data-e2e-click", mark);
      return { ok: true, value: mark };
    }
    if (action.clicked) {
      // By the mark, or, if the page drew the element anew meanwhile, by
      // what the click landed on.
      const [mark, selector] = action.clicked;
      const clicked = pointerEvents.some((e) => e.type === "click" &&
        (e.mark === mark || (e.n > Number(mark) && e.target instanceof Element && e.target.closest(selector))));
      if (clicked) document.querySelectorAll(`[data-e2e-click="${mark}"]`).forEach((e) => e.removeAttribute("data-e2e-click"));
      const seen = pointerEvents.map((e) => `${e.type} ${nameOf(e.target)} ${e.at.join(",")}`);
      const pressedAtMs = pointerEvents.find((e) => e.type === "pointerdown" && e.n > Number(mark))?.wallMs ?? null;
      return { ok: true, value: { clicked, seen, pressedAtMs } };
    }
    if (action.hovered) return { ok: true, value: document.querySelector(action.hovered)?.matches(":hover") ?? false };
    if (action.style) {
      const [selector, property] = action.style;
      const element = document.querySelector(selector);
      return { ok: true, value: element ? getComputedStyle(element).getPropertyValue(property) : null };
    }
    if (action.text) return { ok: true, value: document.querySelector(action.text)?.textContent ?? null };
    if (action.value) return { ok: true, value: document.querySelector(action.value)?.value ?? null };
    if (action.focused) return { ok: true, value: document.activeElement?.matches(action.focused) ?? false };
    if (action.attr) {
      const [selector, name] = action.attr;
      return { ok: true, value: document.querySelector(selector)?.getAttribute(name) ?? null };
    }
    if (action.storageSet) {
      localStorage.setItem(action.storageSet[0], action.storageSet[1]);
      return { ok: true, value: null };
    }
    if (action.storageGet) return { ok: true, value: localStorage.getItem(action.storageGet) };
    // Script access to the clipboard, with no user gesture behind it.
    if (action.copy !== undefined || action.paste) {
      const field = document.body.appendChild(document.createElement("textarea"));
      field.value = action.copy ?? "";
      field.focus();
      field.select();
      const accepted = document.execCommand(action.copy !== undefined ? "copy" : "paste");
      field.remove();
      return { ok: true, value: { accepted, text: field.value } };
    }
    // A message no page of ours sends, straight to the host's handler:
    // arguments nested `nest` levels deep, or a string of `pad` bytes.
    if (action.postRaw) {
      const { nest = 0, pad = 0 } = action.postRaw;
      const args = nest ? `{"a":${"[".repeat(nest)}${"]".repeat(nest)}}` : `{"s":"${"x".repeat(pad)}"}`;
      const text = `{"kind":"invoke","command":"is_logged_in","args":${args}}`;
      try {
        await new Promise((resolve, reject) => window.__veloroShellPost(text, resolve, reject));
        return { ok: true, value: { refused: false } };
      } catch (error) {
        return { ok: true, value: { refused: true, error: String(error) } };
      }
    }
    // What a sub-frame of this page's own origin can reach of the host.
    if (action.frameBridge) {
      const frame = document.body.appendChild(document.createElement("iframe"));
      await new Promise((resolve) => {
        frame.addEventListener("load", resolve, { once: true });
        frame.src = action.frameBridge;
      });
      const w = frame.contentWindow;
      const reach = { shell: "__veloroShell" in w, post: "__veloroShellPost" in w, handler: Boolean(w.webkit?.messageHandlers?.veloro) };
      frame.remove();
      return { ok: true, value: reach };
    }
    if (action.navigate) {
      location.href = action.navigate;
      return { ok: true, value: null };
    }
    if (action.open) return { ok: true, value: window.open(action.open) !== null };
    if (action.shortcut) {
      await shell.registerShortcut(action.shortcut, (e) => report({ shortcut: action.shortcut, state: e.state }));
      return { ok: true, value: null };
    }
    if (action.listen) {
      await shell.listen(action.listen, (payload) => report({ event: action.listen, payload }));
      return { ok: true, value: null };
    }
    if (action.probe) {
      // A second probe of the same event starts its count afresh.
      if (!probes.has(action.probe)) {
        await shell.listen(action.probe, (payload) => probes.get(action.probe).push(Date.now() - payload.timestampMs));
      }
      probes.set(action.probe, []);
      return { ok: true, value: null };
    }
    if (action.probeLags) return { ok: true, value: probes.get(action.probeLags) ?? null };
    return { ok: false, error: describe("ação desconhecida") };
  } catch (error) {
    return { ok: false, error: describe(error) };
  }
}

export async function serveActions() {
  for (;;) {
    const response = await fetch(`${server}/action?page=${page}`);
    if (response.status !== 200) return;
    const action = await response.json();
    await report({ id: action.id, ...(await carryOut(action)) });
  }
}

export { shell };
