// The commands that move the user between windows, from real pages in the
// real host: the sign-in gate, group windows, the checkout window, opening
// addresses in the browser, and the session, dictation and screenshot
// commands.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, readFileSync, existsSync, chmodSync } from "node:fs";
import { join } from "node:path";
import { closeLikeUser, launch, hostWindows, waitFor, windowIconSizes, ICON_SIZES } from "./lib/harness.mjs";

const pagesDir = new URL("./pages/windows/", import.meta.url).pathname;
let env, x, pages, host, opened;

// A default browser that only writes down the arguments it was started with.
function installRecordingBrowser(home) {
  opened = join(home, "opened.txt");
  const browser = join(home, "record-url");
  writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$#" "$@" > "${opened}.part" && mv "${opened}.part" "${opened}"\n`);
  chmodSync(browser, 0o755);
  mkdirSync(join(home, "data", "applications"), { recursive: true });
  writeFileSync(join(home, "data", "applications", "veloro-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Navegador de teste\nExec=${browser} %u\n` +
    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  mkdirSync(join(home, "config"), { recursive: true });
  writeFileSync(join(home, "config", "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=veloro-test-browser.desktop\n" +
    "x-scheme-handler/https=veloro-test-browser.desktop\n");
}

before(async () => {
  env = await launch(pagesDir, { prepareHome: installRecordingBrowser });
  ({ x, pages, host } = env);
  await pages.report((r) => r.page === "index" && r.loaded);
  await pages.report((r) => r.page === "login" && r.loaded);
});

after(async () => {
  await env?.stop();
});

const windowsTitled = async (title) =>
  (await hostWindows(x.display, host.proc.pid)).filter((w) => w.title === title);

test("a group window opens once, keeps its first title and gets the bridge with its label", async () => {
  const first = await pages.ask("index", { invoke: "open_group_window", args: { grupoId: "g-1", nome: "Vendas" } });
  assert.equal(first.ok, true, JSON.stringify(first));
  const loaded = await pages.report((r) => r.page === "grupo" && r.loaded);
  assert.equal(loaded.label, "grupo-g-1");
  const again = await pages.ask("index", { invoke: "open_group_window", args: { grupoId: "g-1", nome: "Outro" } });
  assert.equal(again.ok, true);
  const windows = await waitFor(async () => {
    const list = await windowsTitled("Vel Oro — Vendas");
    return list.length === 1 && list[0].mapped ? list : null;
  }, { what: "janela do grupo" });
  assert.equal(windows.length, 1);
  assert.deepEqual(await windowsTitled("Vel Oro — Outro"), []);
});

test("a group id with a space is refused with the label error and creates nothing", async () => {
  const bad = await pages.ask("index", { invoke: "open_group_window", args: { grupoId: "a b", nome: "X" } });
  assert.equal(bad.ok, false);
  assert.match(bad.error.text, /^rótulo de janela inválido: 'grupo-a b'/);
  assert.deepEqual(await windowsTitled("Vel Oro — X"), []);
});

test("show_groups_window shows the groups list, whose page learns it is on show, and builds it again once the user closed it", async () => {
  const first = await pages.report((r) => r.page === "grupos" && r.loaded);
  assert.deepEqual([first.label, first.visibility], ["grupos", "hidden"]);
  const [hidden] = await windowsTitled("Vel Oro — Grupos de abas");
  assert.equal(hidden.mapped, false);

  assert.equal((await pages.ask("index", { invoke: "show_groups_window" })).ok, true);
  await pages.report((r) => r.page === "grupos" && r.visibility === "visible" && !r.loaded);
  const shown = await waitFor(async () => (await windowsTitled("Vel Oro — Grupos de abas")).find((w) => w.mapped), { what: "grupos visível" });

  await closeLikeUser(x.display, shown.id);
  await waitFor(async () => (await windowsTitled("Vel Oro — Grupos de abas")).length === 0, { what: "grupos fechada" });
  assert.equal((await pages.ask("index", { invoke: "show_groups_window" })).ok, true);
  const again = await pages.report((r) => r.page === "grupos" && r.loaded && r !== first);
  assert.equal(again.label, "grupos");
  const windows = await waitFor(async () => {
    const list = await windowsTitled("Vel Oro — Grupos de abas");
    return list.length === 1 && list[0].mapped ? list : null;
  }, { what: "grupos de novo" });
  assert.notEqual(windows[0].id, shown.id);
});

test("the checkout window shows an outside page without the bridge, and a second call navigates it", async () => {
  const first = await pages.ask("index", { invoke: "open_checkout_window", args: { url: "http://127.0.0.1:1420/checkout.html?n=1" } });
  assert.deepEqual([first.ok, first.value], [true, "unsupported"]);
  const page1 = await pages.report((r) => r.page === "checkout" && r.href.endsWith("n=1"));
  assert.deepEqual([page1.hasShell, page1.hasHandler], [false, false]);
  const second = await pages.ask("index", { invoke: "open_checkout_window", args: { url: "http://localhost:1420/checkout.html?n=2" } });
  assert.deepEqual([second.ok, second.value], [true, "unsupported"]);
  // The same origin as the application's pages, and still no bridge there.
  const page2 = await pages.report((r) => r.page === "checkout" && r.href.endsWith("n=2"));
  assert.deepEqual([page2.hasShell, page2.hasHandler], [false, false]);
  const windows = await windowsTitled("Vel Oro — Recarga de créditos");
  assert.equal(windows.length, 1);
  assert.equal(windows[0].mapped, true);
  // Windows built after start-up carry the product's icon as well.
  const sizes = await windowIconSizes(x.display, windows[0].id);
  assert.ok(sizes.length > 0 && sizes.every((size) => ICON_SIZES.includes(size)), String(sizes));

  const refused = await pages.ask("index", { invoke: "open_checkout_window", args: { url: "https://evil.test/?veloro.app" } });
  assert.deepEqual(refused.error, { type: "string", text: "URL não permitida para a janela de checkout" });

  assert.equal((await pages.ask("index", { invoke: "close_checkout_window" })).ok, true);
  await waitFor(async () => (await windowsTitled("Vel Oro — Recarga de créditos")).length === 0, { what: "checkout fechado" });
  assert.equal((await pages.ask("index", { invoke: "close_checkout_window" })).value, null);
});

test("an outside page in the checkout window cannot read the clipboard from script, as the application's pages can", async () => {
  const secret = "senha copiada pelo usuário";
  assert.deepEqual((await pages.ask("index", { copy: secret })).value, { accepted: true, text: secret });
  // Our own page reads it back, so a refusal below is the setting's doing.
  assert.deepEqual((await pages.ask("index", { paste: true })).value, { accepted: true, text: secret });

  const opened = await pages.ask("index", { invoke: "open_checkout_window", args: { url: "http://127.0.0.1:1420/outside.html" } });
  assert.equal(opened.ok, true, JSON.stringify(opened));
  await pages.report((r) => r.page === "outside" && r.loaded);
  assert.deepEqual((await pages.ask("outside", { paste: true })).value, { accepted: false, text: "" });
  assert.equal((await pages.ask("index", { invoke: "close_checkout_window" })).ok, true);
  await waitFor(async () => (await windowsTitled("Vel Oro — Recarga de créditos")).length === 0, { what: "checkout fechado" });
});

test("open_external hands the address to the default browser as one argument", async () => {
  const url = "https://www.veloro.app/a?b=1&c=2|x;y$(id)`id`\\z";
  const answer = await pages.ask("index", { invoke: "open_external", args: { url } });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const args = await waitFor(() => existsSync(opened) && readFileSync(opened, "utf8"), { what: "navegador chamado" });
  assert.equal(args, `1\n${url}\n`);
  const bad = await pages.ask("index", { invoke: "open_external", args: { url: "https://a.test/x y" } });
  assert.deepEqual(bad.error, { type: "string", text: "URL inválida para abertura externa" });
});

test("session, dictation and screenshot answer a real page", async () => {
  const end0 = await pages.ask("index", { invoke: "end_session" });
  assert.equal(end0.value.duration_ms, 0);
  const start = await pages.ask("index", { invoke: "start_session" });
  assert.deepEqual(Object.keys(start.value), ["mode", "started_at_ms"]);
  assert.equal(start.value.mode, "record");
  const end = await pages.ask("index", { invoke: "end_session" });
  assert.deepEqual(Object.keys(end.value), ["duration_ms", "summary_mock"]);
  assert.match(end.value.summary_mock, /^\[MOCK\] Resumo da sessão/);
  assert.equal((await pages.ask("index", { invoke: "start_windows_dictation" })).ok, true);
  const shot = await pages.ask("index", { invoke: "capture_screenshot_mock" });
  assert.match(shot.value.mock_note, /^\[MOCK\] Nenhuma captura de tela real foi feita\./);
});

test("login_complete tells the pages and closes the sign-in window", async () => {
  assert.equal((await pages.ask("index", { invoke: "is_logged_in" })).value, false);
  // The sign-in page closes with its window, maybe before it could report.
  pages.send("login", { invoke: "login_complete" });
  const event = await pages.report((r) => r.page === "index" && r.event === "login://complete");
  assert.equal(event.payload, null);
  await waitFor(async () => (await windowsTitled("Entrar no Veloro")).length === 0, { what: "login fechada" });
  assert.equal((await pages.ask("index", { invoke: "is_logged_in" })).value, true);
  assert.equal((await pages.ask("index", { invoke: "show_overlay" })).ok, true);
  await waitFor(async () => (await windowsTitled("Veloro"))[0]?.mapped, { what: "overlay visível" });
});
