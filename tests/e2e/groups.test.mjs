// The groups windows as the app ships them, in the real host under Xvfb,
// against our gateway: after sign-in the groups list is shown, a user
// creates a group with real clicks and keys, funds it and gets its code, a
// stand-in tab pairs with that code, and what the tab says appears live in
// the list and in the group's own window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { TabExtension } from "../../tools/testbed/src/index.js";
import { hostWindows, launch, saveWindow, waitFor, xdotool } from "./lib/harness.mjs";
import { appPagesOnTestbed } from "./lib/overlay.mjs";

let work, dist, gateway, env, x, pages, host, tab;

before(async () => {
  ({ work, gateway, dist } = await appPagesOnTestbed("veloro-groups-host-"));
  // Without a GPU, WebKit's accelerated compositing paints black under Xvfb.
  env = await launch(dist, { driveAll: true, extraEnv: { WEBKIT_DISABLE_COMPOSITING_MODE: "1" } });
  ({ x, pages, host } = env);
});

after(async () => {
  await tab?.close();
  await env?.stop();
  await gateway?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const windowTitled = async (title) => (await hostWindows(x.display, host.proc.pid)).find((w) => w.title === title && w.mapped);
const text = async (page, selector) => (await pages.ask(page, { text: selector })).value;
const untilText = (page, selector, wanted) =>
  waitFor(async () => (await text(page, selector)) === wanted, { what: `${selector} = ${wanted}` });

// A real click in the middle of an element of a page shown in `window`.
async function click(window, page, selector) {
  const r = (await pages.ask(page, { query: selector })).value;
  assert.ok(r && !r.hidden, `${selector} visível`);
  await xdotool(x.display, "mousemove", String(Math.round(window.x + r.x + r.width / 2)), String(Math.round(window.y + r.y + r.height / 2)));
  await xdotool(x.display, "click", "1");
}

// WebKit hands a view's mouse and key events to its page in two queues of
// their own: keys typed right after a click can reach the page before the
// click has focused the field, and a click right after typing before the
// last keys. So each step waits for the page to have taken the one before.
async function type(window, page, selector, keys) {
  await click(window, page, selector);
  await waitFor(async () => (await pages.ask(page, { focused: selector })).value, { what: `${selector} em foco` });
  await xdotool(x.display, "type", "--delay", "20", keys);
  await waitFor(async () => (await pages.ask(page, { value: selector })).value === keys, { what: `${selector} = ${keys}` });
}

// A picture of one window for a person to look at. Without a window manager
// the list lies under the full-screen overlay, so the window is raised first.
// Software rendering under Xvfb paints late, so the capture is taken again
// until it shows more than the background and stays the same for half a
// second; the picture is only looked at, nothing is asserted on it.
const screenshot = (window, name) => saveWindow(x.display, window, name);

test("after sign-in the user opens the groups list, creates and funds a group, pairs a tab and follows it live in the list and in the group's window", async () => {
  // The overlay shows itself once the sign-in page has signed in; a list of
  // windows without the sign-in's is also what a host not started yet gives.
  await waitFor(() => windowTitled("Veloro"), { timeoutMs: 30000, what: "overlay após o login" });
  await waitFor(async () => !(await hostWindows(x.display, host.proc.pid)).some((w) => w.title === "Entrar no Veloro"),
    { what: "login fechada" });
  // The overlay's settings entry asks for exactly this.
  assert.equal((await pages.ask("index", { invoke: "show_groups_window" })).ok, true);
  const list = await waitFor(() => windowTitled("Vel Oro — Grupos de abas"), { what: "lista de grupos" });
  await waitFor(async () => (await text("grupos", "#authLine"))?.startsWith("conectado · saldo geral:"), { what: "lista conectada" });

  await type(list, "grupos", "#nome", "Vendas");
  await click(list, "grupos", "#criar");
  await untilText("grupos", "#grupos .card .name", "Vendas");
  assert.equal((await pages.ask("grupos", { value: "#nome" })).value, "");
  await type(list, "grupos", "#grupos .card input.amount", "3");
  await click(list, "grupos", "#grupos .card .row:nth-child(2) button:nth-of-type(1)");
  await untilText("grupos", "#grupos .card .pill", "carteira: 3 créd");
  await click(list, "grupos", "#grupos .card button.primary");
  const codigo = await waitFor(async () => (await text("grupos", "#grupos .card .hash")) || null, { what: "código" });
  assert.match(codigo, /^VG-/);
  await click(list, "grupos", "#subscribe");
  await untilText("grupos", "#wsStatus", "assinando (todos os grupos)");

  tab = await TabExtension.pair(gateway.origin, codigo, { titulo: "Meet — Vendas" });
  tab.speak(0.6);
  await untilText("grupos", "#live .tx .final", TabExtension.heard(0.6));
  await untilText("grupos", "#live .live-title", "Meet — Vendas");

  await click(list, "grupos", "#grupos .card .row:nth-child(2) button:nth-of-type(3)");
  const group = await waitFor(() => windowTitled("Vel Oro — Vendas"), { what: "janela do grupo" });
  await untilText("grupo", "#wsStatus", "assinando este grupo");
  tab.speak(0.7);
  await untilText("grupo", "#tx .final", TabExtension.heard(0.7));
  await waitFor(async () => (await text("grupos", "#live .tx"))?.endsWith(TabExtension.heard(0.7)), { what: "lista ao vivo" });
  // About 45 s of the tab's audio in all.
  tab.silence(43);
  await untilText("grupo", "#budget", "⏳ ~2 min (1 fonte(s)) · carteira 2 créd");
  // One installation is one device, whichever window first needed it: the
  // sign-in, the overlay and both groups windows spoke for the same account.
  const accounts = await gateway.accounts();
  assert.equal(accounts.length, 1);

  // A summary is a paid action: the language stand-in writes it, the
  // account pays for it once, and the group keeps it for its web mirror.
  const saldo = accounts[0].saldo;
  await click(group, "grupo", "#resumir");
  const charged = await waitFor(async () => (await text("grupo", "#resumoMsg"))?.match(/^−(\d+) créd$/)?.[1], { timeoutMs: 30000, what: "resumo cobrado" });
  assert.ok(Number(charged) > 0);
  assert.ok((await text("grupo", "#resultados .result-text"))?.trim(), "o resumo na janela do grupo");
  assert.equal((await gateway.account(accounts[0].deviceId)).saldo, saldo - Number(charged));
  await waitFor(async () => (await gateway.groups()).find((g) => g.nome === "Vendas")?.resultados.some((r) => r.kind === "resumo"), { what: "resumo guardado" });
  await screenshot(list, "grupos-no-app.png");
  await screenshot(group, "grupo-no-app.png");
});
