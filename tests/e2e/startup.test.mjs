// The real host, built to load its pages from the development port, under a
// private X server: the start-up windows, capture exclusion as X11 reports
// it, and the lifetime rule.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, hostWindows, windowGeometry, windowIconSizes, ICON_SIZES, closeLikeUser, settleKeyboard, waitFor, xdotool } from "./lib/harness.mjs";

const pagesDir = new URL("./pages/startup/", import.meta.url).pathname;
let env, x, pages, host;

before(async () => {
  env = await launch(pagesDir);
  ({ x, pages, host } = env);
});

after(async () => {
  await env?.stop();
});

const byTitle = (windows, title) => windows.find((w) => w.title === title);
const STARTUP_TITLES = ["Entrar no Veloro", "Veloro", "Vel Oro — Grupos de abas"];

test("the three start-up windows exist with their titles, and only the sign-in window is mapped", async () => {
  // GTK's client leader is one more top-level of the process, with a title of
  // its own and there before the others: only the titles tell them apart.
  let seen = [];
  const windows = await waitFor(async () => {
    seen = await hostWindows(x.display, host.proc.pid);
    return STARTUP_TITLES.every((title) => byTitle(seen, title)) ? seen : null;
  }, { what: () => `as três janelas; vistas: ${JSON.stringify(seen.map((w) => w.title))}` });
  const login = byTitle(windows, "Entrar no Veloro");
  await waitFor(async () => (await hostWindows(x.display, host.proc.pid)).find((w) => w.id === login.id)?.mapped,
    { what: "login mapeada" });
  const now = await hostWindows(x.display, host.proc.pid);
  assert.deepEqual(now.filter((w) => w.mapped).map((w) => w.title), ["Entrar no Veloro"]);
  assert.deepEqual((await windowGeometry(x.display, login.id)), {
    x: (1280 - 880) / 2, y: (800 - 580) / 2, width: 880, height: 580,
  });
});

test("every start-up window, hidden ones too, carries the product's icon", async () => {
  const windows = await waitFor(async () => {
    const seen = await hostWindows(x.display, host.proc.pid);
    return STARTUP_TITLES.every((title) => byTitle(seen, title)) ? seen : null;
  }, { what: "as três janelas" });
  for (const title of STARTUP_TITLES) {
    const sizes = await windowIconSizes(x.display, byTitle(windows, title).id);
    // GTK picks which of the sizes it is given go into the property.
    assert.ok(sizes.length > 0 && sizes.every((size) => ICON_SIZES.includes(size)), `${title}: ${sizes}`);
  }
});

test("every start-up page gets the bridge with its own label", async () => {
  for (const [page, label] of [["index", "overlay"], ["login", "login"], ["grupos", "grupos"]]) {
    const loaded = await pages.report((r) => r.page === page && r.loaded);
    assert.equal(loaded.label, label);
  }
});

test("capture exclusion is unsupported on X11, and the page can read it", async () => {
  const loaded = await pages.report((r) => r.page === "index" && r.loaded);
  assert.equal(loaded.state, "unsupported");
  // The boot emits "stealth-ready" before any page has loaded; a page that
  // got it must have got the same state.
  for (const payload of loaded.seenAtLoad) assert.equal(payload, "unsupported");
  const off = await pages.ask("index", { invoke: "set_stealth", args: { enabled: false } });
  assert.deepEqual(off, { page: "index", id: off.id, ok: true, value: "unsupported" });
  const after = await pages.ask("index", { invoke: "get_stealth_state" });
  assert.equal(after.value, "unsupported");
});

test("failures reach the page as plain strings", async () => {
  const unknown = await pages.ask("index", { invoke: "no_such_command" });
  assert.deepEqual(unknown.error, { type: "string", text: "comando desconhecido: 'no_such_command'" });
  const bad = await pages.ask("index", { invoke: "set_stealth", args: { enabled: "true" } });
  assert.equal(bad.error.type, "string");
  assert.match(bad.error.text, /set_stealth/);
  assert.match(bad.error.text, /"enabled"/);
});

test("a page's global shortcut fires once when its keys go down anywhere and once when they come up", async () => {
  await settleKeyboard(x.display, pages);
  const registered = await pages.ask("index", { shortcut: "CommandOrControl+Space" });
  assert.equal(registered.ok, true, JSON.stringify(registered));
  const taken = await pages.ask("grupos", { shortcut: "CommandOrControl+Space" });
  assert.match(taken.error.text, /já está registrado por outra janela/);
  const bad = await pages.ask("index", { shortcut: "CommandOrControl+Nada" });
  assert.equal(bad.ok, false);
  const states = () => pages.received.filter((r) => r.shortcut === "CommandOrControl+Space").map((r) => r.state);

  // Held well past the server's auto-repeat delay (660 ms), which sends the
  // key again and again meanwhile: still one press, then one release.
  await xdotool(x.display, "keydown", "ctrl+space");
  const pressed = await pages.report((r) => r.shortcut === "CommandOrControl+Space");
  assert.deepEqual([pressed.page, pressed.state], ["index", "Pressed"]);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await xdotool(x.display, "keyup", "space", "ctrl");
  await pages.report((r) => r.shortcut === "CommandOrControl+Space" && r.state === "Released");
  // A tap afterwards: once its release is in, whatever the hold caused is in too.
  await xdotool(x.display, "key", "ctrl+space");
  await waitFor(() => states().filter((s) => s === "Released").length >= 2, { what: () => `soltar duas vezes; visto: ${states()}` });
  await pages.ask("index", { invoke: "get_stealth_state" });
  assert.deepEqual(states(), ["Pressed", "Released", "Pressed", "Released"]);
});

test("the overlay, once shown, covers exactly the X screen", async () => {
  const shown = await pages.ask("index", { window: "show" });
  assert.equal(shown.ok, true);
  const overlay = await waitFor(async () => {
    const w = byTitle(await hostWindows(x.display, host.proc.pid), "Veloro");
    return w?.mapped ? w : null;
  }, { what: "overlay mapeado" });
  assert.deepEqual(await windowGeometry(x.display, overlay.id), { x: 0, y: 0, width: 1280, height: 800 });
  await pages.ask("index", { window: "hide" });
});

test("closing the sign-in window by hand leaves the process running", async () => {
  const login = byTitle(await hostWindows(x.display, host.proc.pid), "Entrar no Veloro");
  await closeLikeUser(x.display, login.id);
  await waitFor(async () => !byTitle(await hostWindows(x.display, host.proc.pid), "Entrar no Veloro"),
    { what: "login fechada" });
  const still = await pages.ask("index", { invoke: "get_stealth_state" });
  assert.equal(still.value, "unsupported");
  assert.equal(host.proc.exitCode, null);
});
