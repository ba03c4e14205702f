// The overlay's tools in the real host with the application's pages: the
// first-run tutorial and a duplicated panel on screen, dictation through the
// speech service on a system without voice typing, and the two global shortcuts pressed on the X
// server — ctrl+h hides and shows the overlay, ctrl+space asks about a real
// round's transcript.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { hostWindows, settleKeyboard, startHost, startPageServer, startPulse, startXvfb, waitFor, xdotool } from "./lib/harness.mjs";
import { appPagesOnTestbed, overlayDriver } from "./lib/overlay.mjs";

const run = promisify(execFile);
let work, dist, gateway, pulse, x, pages, host, overlay;

before(async () => {
  ({ work, gateway, dist } = await appPagesOnTestbed("veloro-ferramentas-host-"));
  const said = join(work, "fala.wav");
  const speech = join(work, "fala-com-pausa.wav");
  await run("espeak-ng", ["-v", "pt-br", "-w", said, "Qual é o prazo de entrega da proposta que combinamos na semana passada?"]);
  await run("sox", [said, speech, "pad", "0", "1.5"]);
  pulse = await startPulse();
  x = await startXvfb();
  pages = await startPageServer(dist, { driveAll: true });
  // Xvfb has no GPU, and WebKit's accelerated compositing then leaves the
  // screen black: the screenshot below is taken with its software path.
  host = startHost(process.env.VELORO_HOST_DEVSERVER, x.display, { ...pulse.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1" },
    undefined, join(work, "home"));
  overlay = overlayDriver(x, pages, () => host.proc.pid);
  pulse.playLoop(speech);
});

after(async () => {
  await host?.stop();
  await pages?.stop();
  await x?.stop();
  // The host's web processes write into its home until the last one ends.
  await host?.gone();
  pulse?.stop();
  await gateway?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const text = async (selector) => (await pages.ask("index", { text: selector })).value;
const attr = async (selector, name) => (await pages.ask("index", { attr: [selector, name] })).value;
const overlayMapped = async () => (await hostWindows(x.display, host.proc.pid)).find((w) => w.title === "Veloro")?.mapped ?? false;
const SCREEN_WIDTH = 1280;

test("on the first show the tutorial sits under the session toggle", async () => {
  await overlay.window();
  await overlay.acknowledgeWarning();
  const tutorial = await waitFor(() => overlay.query("#first-run-tutorial"), { what: "tutorial" });
  const toggle = await overlay.query("#session-toggle");
  assert.equal(tutorial.y, Math.round(toggle.y + toggle.height + 12));
});

test("the tutorial's button starts a round and closes it for good", async () => {
  await overlay.click("#first-run-tutorial .tutorial-cta");
  await waitFor(async () => (await overlay.query("#first-run-tutorial")) === null, { what: "tutorial fechado" });
  await waitFor(async () => (await overlay.query("#session-toggle.session-toggle--recording")) !== null, { what: "rodada gravando" });
  assert.equal((await pages.ask("index", { storageGet: "veloro.tutorialDone" })).value, "true");
});

test("a duplicate opens 28 px off the panel and closes by its ✕", async () => {
  await overlay.click("#group-duplicate");
  const copy = await waitFor(() => overlay.query(".panel-duplicate"), { what: "painel duplicado" });
  const stack = await overlay.query("#overlay-stack");
  // Down and to the right, or to the left where the screen ends first.
  const right = stack.x + 28 + stack.width <= SCREEN_WIDTH;
  assert.deepEqual([copy.x, copy.y], [stack.x + (right ? 28 : -28), stack.y + 28]);

  const shots = process.env.VELORO_E2E_SCREENSHOTS;
  if (shots) {
    mkdirSync(shots, { recursive: true });
    await run("import", ["-window", "root", join(shots, "ferramentas.png")], { env: { ...process.env, DISPLAY: x.display } });
  }
  // Its own ✕ takes the click through the window's input shape.
  await overlay.click(".panel-duplicate #panel-hide");
  await waitFor(async () => (await overlay.query(".panel-duplicate")) === null, { what: "duplicado fechado" });
});

test("ctrl+h hides the overlay and shows it again", async () => {
  await settleKeyboard(x.display, pages);
  await xdotool(x.display, "key", "ctrl+h");
  await waitFor(async () => !(await overlayMapped()), { what: "overlay oculto" });
  await xdotool(x.display, "key", "ctrl+h");
  await waitFor(overlayMapped, { what: "overlay de volta" });
  await waitFor(async () => (await overlay.query("#overlay-stack")).width > 0, { what: "painel à mostra" });
});

test("without voice typing the dictation button streams the silent microphone, and the silence ends it", async () => {
  // The first round's notice leaves the ask row out of sight until the user dismisses it.
  await overlay.click('#panel-notices [data-action="dispensar-mic-aviso"]');
  await waitFor(async () => (await overlay.query("#panel-notices")).hidden, { what: "aviso dispensado" });
  assert.match(await attr("#dictation-btn", "title"), /transcreve seu microfone/);
  await overlay.click("#dictation-btn");
  const dictating = async () => /ask-dictation--on/.test((await attr("#dictation-btn", "class")) ?? "");
  await waitFor(dictating, { what: "ditado ligado" });
  assert.equal(await attr("#ask-input", "placeholder"), "ouvindo… fale sua pergunta");
  await waitFor(async () => !(await dictating()), { timeoutMs: 20000, what: "ditado encerrado pelo silêncio" });
  assert.equal((await pages.ask("index", { value: "#ask-input" })).value, "");
});

test("a duplicate mirrors the round's transcript, and ctrl+space asks about it", async () => {
  await overlay.click("#group-duplicate");
  await waitFor(async () => {
    const said = (await pages.ask("index", { call: ["__veloroStt", "rollingTranscript"] })).value ?? "";
    return /eles: /.test(said);
  }, { timeoutMs: 45000, what: "uma linha deles na transcrição" });
  await waitFor(async () => {
    const main = await text("#overlay-stack #transcript-body");
    return /eles/.test(main) && (await text(".panel-duplicate #transcript-body")) === main;
  }, { what: "transcrição espelhada" });

  await xdotool(x.display, "key", "ctrl+space");
  await waitFor(async () => ((await text("#overlay-stack #response-body .msg--agente .msg-body")) ?? "").trim().length > 0,
    { timeoutMs: 30000, what: "resposta do atalho" });
});
