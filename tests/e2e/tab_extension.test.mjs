// A browser tab's speech in the app's group window: the real host under
// Xvfb with a compositing manager, our gateway with the stand-ins, and on the
// same display Debian's Chromium with the extension as it ships. The app's
// own account makes and funds a group, the group's window is opened as the
// list's button opens it, the extension's popup pairs a speaking tab with the
// group's code, and the speech stand-in's lines of that tab's audio appear in
// the window under the tab's title while its budget falls.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startTestbed } from "../../tools/testbed/src/index.js";
import { buildExtension, launchWithExtension, Popup, speechPlaying, startSpeechPage } from "../../extension/e2e/browser.ts";
import { hostWindows, launch, saveWindow, waitFor, xdotool } from "./lib/harness.mjs";
import { appSettings, buildAppPages } from "./lib/overlay.mjs";

const TITULO = "Aula de física — ao vivo";
// The speech stand-in's mark of what it heard, final.
const MARCA_FINAL = /^\[fala detectada — \d+,\d s\]$/;
let work, gateway, env, x, pages, host, speech, browser;

before(async () => {
  work = mkdtempSync(join(tmpdir(), "veloro-tab-extension-host-"));
  gateway = await startTestbed({ credential: appSettings().sessionCredential });
  const dist = join(work, "dist");
  const [extension, speechPage] = await Promise.all([
    buildExtension(work, gateway.baseUrl),
    startSpeechPage(work, "A energia se conserva em todo sistema isolado.", TITULO),
    buildAppPages(dist, gateway),
  ]);
  speech = speechPage;
  // Without a GPU, WebKit's accelerated compositing paints black under Xvfb.
  env = await launch(dist, { driveAll: true, compositor: true, extraEnv: { WEBKIT_DISABLE_COMPOSITING_MODE: "1" } });
  ({ x, pages, host } = env);
  browser = await launchWithExtension(work, extension, { name: x.display, close: async () => {} });
});

after(async () => {
  await browser?.close();
  await env?.stop();
  await speech?.close();
  await gateway?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const windowTitled = async (title) => (await hostWindows(x.display, host.proc.pid)).find((w) => w.title === title && w.mapped);
const text = async (page, selector) => (await pages.ask(page, { text: selector })).value;

// The groups pages' own requests, with the token the app signed in with.
async function asTheApp(method, path, body) {
  const token = (await pages.ask("grupos", { storageGet: "veloro.accessToken" })).value;
  assert.ok(token, "o app tem um token");
  const response = await fetch(`${gateway.baseUrl}${path}`, {
    method,
    headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assert.ok(response.ok, `${method} ${path}: ${response.status}`);
  const answer = await response.text();
  return answer ? JSON.parse(answer) : {};
}

// A real click in the middle of an element of a page shown in `window`.
async function click(window, page, selector) {
  const r = (await pages.ask(page, { query: selector })).value;
  assert.ok(r && !r.hidden, `${selector} visível`);
  await xdotool(x.display, "mousemove", String(Math.round(window.x + r.x + r.width / 2)), String(Math.round(window.y + r.y + r.height / 2)));
  await xdotool(x.display, "click", "1");
}

// A picture of one window for a person to look at, raised above the
// full-screen overlay and taken again until it is painted and holds still;
// nothing is asserted on it.
const screenshot = (window, name) => saveWindow(x.display, window, name);

test("a tab paired in the extension's popup is followed live in the app's group window, at the group's expense", async () => {
  await waitFor(() => windowTitled("Veloro"), { timeoutMs: 30000, what: "overlay após o login" });
  assert.equal((await pages.ask("index", { invoke: "show_groups_window" })).ok, true);
  const list = await waitFor(() => windowTitled("Vel Oro — Grupos de abas"), { what: "lista de grupos" });
  await waitFor(async () => (await text("grupos", "#authLine"))?.startsWith("conectado · saldo geral:"), { what: "lista conectada" });

  const { grupo } = await asTheApp("POST", "/groups", { nome: "Física" });
  await asTheApp("POST", `/groups/${grupo.id}/allocate`, { creditos: 2 });
  const { hash: codigo } = await asTheApp("POST", `/groups/${grupo.id}/pairing-hash`);
  // What the list's "Abrir janela" asks of the host.
  assert.equal((await pages.ask("grupos", { invoke: "open_group_window", args: { grupoId: grupo.id, nome: "Física" } })).ok, true);
  const window = await waitFor(() => windowTitled("Vel Oro — Física"), { what: "janela do grupo" });
  await waitFor(async () => (await text("grupo", "#wsStatus")) === "assinando este grupo", { what: "janela assinando" });

  // The list follows every group of the account once the user presses its
  // button; Chromium's window may lie over it, so it is raised first.
  await xdotool(x.display, "windowraise", list.id);
  await click(list, "grupos", "#subscribe");
  await waitFor(async () => (await text("grupos", "#wsStatus")) === "assinando (todos os grupos)", { what: "lista assinando" });

  const tab = browser.pages()[0] ?? (await browser.newPage());
  await tab.goto(speech.url);
  await speechPlaying(tab);
  const popup = await Popup.open(tab, { name: x.display });
  await popup.type("codigo", codigo);
  await popup.click("conectar");
  await popup.until("document.getElementById('estado').textContent === 'ouvindo'");
  assert.equal(await popup.text("grupo-nome"), "Física");

  await waitFor(async () => MARCA_FINAL.test((await text("grupo", "#tx .final")) ?? ""), { timeoutMs: 30000, what: "uma fala da aba na janela do grupo" });
  await waitFor(async () => (await text("grupo", "#titulo")) === TITULO, { what: "o título da aba na janela" });
  await waitFor(async () => (await text("grupo", "#budget")) === "⏳ ~1 min (1 fonte(s)) · carteira 1 créd", { what: "o orçamento caindo" });
  await waitFor(async () => MARCA_FINAL.test((await text("grupos", "#live .tx .final")) ?? ""), { what: "uma fala da aba na lista" });
  assert.equal(await text("grupos", "#live .live-title"), TITULO);
  await screenshot(window, "grupo-aba-da-extensao.png");
  await screenshot(list, "grupos-aba-da-extensao.png");
});
