// The real host against what a hostile or hijacked page would try: messages
// that no page of ours sends, sending an application window to an outside
// page (by script and by a dropped link), reading the clipboard from there;
// and what it leaves for other users of the machine to read.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, hostWindows, inputShapeHolds, waitFor, xdotool } from "./lib/harness.mjs";

const pagesDir = new URL("./pages/hostile/", import.meta.url).pathname;
const outside = "http://127.0.0.1:1420/outside.html";
let env, x, pages, host, home;

// What an earlier version left: the data and cache directories open to
// everyone, and the pages' storage readable by all.
const dataDir = () => join(home, "data", "com.veloro.desktop");
const cacheDir = () => join(home, "cache", "com.veloro.desktop");
function leaveLooseStorage(dir) {
  home = dir;
  mkdirSync(join(dataDir(), "localstorage"), { recursive: true });
  mkdirSync(cacheDir(), { recursive: true });
  writeFileSync(join(dataDir(), "localstorage", "http_localhost_1420.localstorage"), "");
  chmodSync(join(dataDir(), "localstorage", "http_localhost_1420.localstorage"), 0o644);
  for (const d of [dataDir(), join(dataDir(), "localstorage"), cacheDir()]) chmodSync(d, 0o755);
}

before(async () => {
  env = await launch(pagesDir, { prepareHome: leaveLooseStorage });
  ({ x, pages, host } = env);
  await pages.report((r) => r.page === "index" && r.loaded);
  await pages.report((r) => r.page === "login" && r.loaded);
  // The secret an outside page would be after.
  assert.equal((await pages.ask("index", { copy: "segredo-da-area-de-transferencia" })).value.accepted, true);
});

after(async () => {
  await env?.stop();
});

const refusals = (url) => host.stderr().split("\n").filter((l) => l.includes(`'${url}'`) && l.includes("recusada"));
// The overlay still shows its page: it answers, as itself.
async function overlayStaysHome() {
  const answer = await pages.ask("index", { text: "title" });
  assert.equal(answer.value, "index");
  assert.deepEqual(pages.received.filter((r) => r.page === "outside" && r.loaded), [], "an outside page loaded in an app window");
}

test("a message nested 200,000 levels deep, or larger than the bridge takes, is refused with an error and the host goes on", async () => {
  const deep = await pages.ask("index", { postRaw: { nest: 200000 } }, 60000);
  assert.deepEqual(deep.value, { refused: true, error: "mensagem da ponte recusada: aninhada em mais de 32 níveis" });
  const large = await pages.ask("index", { postRaw: { pad: 5 * 1024 * 1024 } }, 60000);
  assert.equal(large.value.refused, true);
  assert.match(large.value.error, /^mensagem da ponte recusada: \d+ bytes, acima do limite de 4194304$/);
  assert.deepEqual(await pages.ask("index", { invoke: "is_logged_in" }), { page: "index", id: (await pages.received.at(-1)).id, ok: true, value: false });
  // Logged once each, and not whole.
  const logged = host.stderr().split("\n").filter((l) => l.includes("mensagem da ponte recusada"));
  assert.equal(logged.length, 2, logged.join("\n"));
  assert.ok(logged.every((l) => l.length < 300));
});

test("a sub-frame, even of the application's own origin, gets nothing of the bridge", async () => {
  const reach = await pages.ask("index", { frameBridge: "/grupo.html" });
  assert.deepEqual(reach.value, { shell: false, post: false, handler: false });
  assert.equal((await pages.ask("index", { invoke: "is_logged_in" })).ok, true);
});

test("the overlay cannot be sent to an outside page by script, nor open a window of it", async () => {
  const target = `${outside}?por=script`;
  pages.send("index", { navigate: target });
  await waitFor(() => refusals(target).length === 1, { what: () => `recusa da navegação para ${target}: ${host.stderr()}` });
  const opened = `${outside}?por=janela`;
  assert.equal((await pages.ask("index", { open: opened })).value, false);
  await overlayStaysHome();
});

// WebKit loads a link dropped on a page where nothing takes the drop. The
// link is the login window's, under the overlay, which lets the pointer
// through there and takes it only in its top left corner, where it lands.
test("a link dropped on the overlay does not take it anywhere", async () => {
  await pages.ask("index", { window: "show" });
  const find = (title) => waitFor(async () => (await hostWindows(x.display, host.proc.pid)).find((w) => w.title === title && w.mapped),
    { what: `janela ${title} mapeada` });
  const overlay = await find("Veloro");
  const login = await find("Entrar no Veloro");
  const corner = { x: 0, y: 0, w: 150, h: 150 };
  assert.equal((await pages.ask("index", { invoke: "set_interactive_rects", args: { rects: [corner] } })).ok, true);
  const link = (await pages.ask("login", { query: "#link" })).value;
  const from = [Math.round(login.x + link.x + link.width / 2), Math.round(login.y + link.y + link.height / 2)];
  const to = [overlay.x + 60, overlay.y + 60];
  await waitFor(async () => (await inputShapeHolds(x.display, overlay.id, ...to)) && !(await inputShapeHolds(x.display, overlay.id, ...from)),
    { what: "o overlay tomando o ponteiro só no canto" });
  await xdotool(x.display, "mousemove", ...from.map(String));
  await xdotool(x.display, "mousedown", "1");
  let step = 0;
  await waitFor(async () => {
    step += 1;
    await xdotool(x.display, "mousemove", String(from[0] - 4 * step), String(from[1] + step));
    return pages.received.some((r) => r.page === "login" && r.drag === "start");
  }, { what: "o arrasto do link começar" });
  // Over the drop point for a while, as a hand would, so that the window
  // there can answer the drag before the drop.
  for (let i = 0; i <= 10; i += 1) {
    const px = from[0] + ((to[0] - from[0]) * i) / 10;
    const py = from[1] + ((to[1] - from[1]) * i) / 10;
    await xdotool(x.display, "mousemove", String(Math.round(px)), String(Math.round(py)));
  }
  for (let i = 0; i < 5; i += 1) await xdotool(x.display, "mousemove", String(to[0] + (i % 2)), String(to[1]));
  await xdotool(x.display, "mouseup", "1");
  await pages.report((r) => r.page === "login" && r.drag === "end");
  await overlayStaysHome();
});

test("an outside page never reads the clipboard: not in the checkout window, where it may go", async () => {
  const opened = await pages.ask("index", { invoke: "open_checkout_window", args: { url: `${outside}?por=checkout` } });
  assert.equal(opened.ok, true, JSON.stringify(opened));
  const page = await pages.report((r) => r.page === "outside" && r.href.endsWith("por=checkout"));
  assert.deepEqual({ pasted: page.pasted, clipboard: page.clipboard, bridge: page.bridge }, { pasted: false, clipboard: "", bridge: false });
});

test("the checkout window goes nowhere its rule does not allow", async () => {
  // The local machine, but not an address the rule knows as such.
  const target = "http://127.0.0.2:1420/outside.html?por=fuga";
  pages.send("outside", { navigate: target });
  await waitFor(() => host.stderr().includes(`não pode ir para '${target}'`), { what: () => `recusa de ${target}: ${host.stderr()}` });
  assert.equal((await pages.ask("index", { invoke: "close_checkout_window" })).ok, true);
  // The only outside page that ever loaded is the checkout's.
  assert.deepEqual(pages.received.filter((r) => r.page === "outside" && r.loaded).map((r) => r.href), [`${outside}?por=checkout`]);
});

test("the data and cache directories and what was in them are the user's alone", async () => {
  const mode = (p) => statSync(p).mode & 0o777;
  assert.equal(mode(dataDir()).toString(8), "700");
  assert.equal(mode(cacheDir()).toString(8), "700");
  assert.equal(mode(join(dataDir(), "localstorage")).toString(8), "700");
  assert.equal(mode(join(dataDir(), "localstorage", "http_localhost_1420.localstorage")).toString(8), "600");
  // What the web processes create inside later is out of other users'
  // reach behind it, and tightened at the next start.
});
