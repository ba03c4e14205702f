// Dictation in the real host on Linux, which has no voice typing: speech
// played into the microphone of a private PulseAudio is streamed by the
// overlay page to the speech stand-in, and what the
// stand-in recognises is written into the ask field — outside a round and
// during one, whose microphone goes on when the dictation ends.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { saveScreen, startHost, startPageServer, startPulse, startXvfb, waitFor } from "./lib/harness.mjs";
import { appPagesOnTestbed, overlayDriver } from "./lib/overlay.mjs";

const run = promisify(execFile);
let work, dist, gateway, pulse, x, pages, host, overlay, speech;

// The stand-in's final text for a stretch of speech; its partial ones end in "…".
const RECOGNISED = /\[fala detectada — \d+,\d s\]/g;
const recognisedIn = (text) => (text ?? "").match(RECOGNISED)?.length ?? 0;

before(async () => {
  ({ work, gateway, dist } = await appPagesOnTestbed("veloro-ditado-host-"));
  speech = join(work, "pergunta.wav");
  await run("espeak-ng", ["-v", "pt-br", "-w", speech, "Qual é o prazo de entrega da proposta?"]);
  pulse = await startPulse({ speakingMicrophone: true });
  x = await startXvfb();
  pages = await startPageServer(dist, { driveAll: true });
  // Xvfb has no GPU: the screenshots need WebKit's software path.
  host = startHost(process.env.VELORO_HOST_DEVSERVER, x.display, { ...pulse.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1" },
    undefined, join(work, "home"));
  overlay = overlayDriver(x, pages, () => host.proc.pid);
});

after(async () => {
  await host?.stop();
  await pages?.stop();
  await x?.stop();
  await host?.gone();
  await pulse?.stop();
  await gateway?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const attr = async (selector, name) => (await pages.ask("index", { attr: [selector, name] })).value;
const value = async (selector) => (await pages.ask("index", { value: selector })).value;
const dictating = async () => /ask-dictation--on/.test((await attr("#dictation-btn", "class")) ?? "");
const sessions = () => gateway.sessions();

const screenshot = (name) => saveScreen(x.display, name);

// Dictates the question once, spoken right after the button is pressed;
// the recognised text comes after what the field held.
async function dictate() {
  const before = (await sessions()).length;
  const held = recognisedIn(await value("#ask-input"));
  await overlay.click("#dictation-btn");
  await waitFor(dictating, { what: "ditado ligado" });
  // The button lights at the press; the microphone is heard once its capture runs.
  await waitFor(() => pulse.recording(), { what: "o microfone gravado" });
  await pulse.playOnce(speech, { into: "microphone" });
  await waitFor(async () => recognisedIn(await value("#ask-input")) > held, { timeoutMs: 45000, what: "o texto reconhecido no campo" });
  // A stream of its own, on a metered session of its own.
  assert.ok((await sessions()).length > before, "o ditado abre uma sessão de transcrição");
}

test("on Linux the capture warning speaks of X11 and Wayland, not of macOS", async () => {
  await overlay.window();
  const banner = await waitFor(async () => {
    const shown = await overlay.query("#stealth-banner");
    return shown && !shown.hidden ? (await pages.ask("index", { text: "#stealth-banner-text" })).value : null;
  }, { what: "aviso de captura" });
  assert.match(banner, /No Linux \(X11 e Wayland\)/);
  assert.doesNotMatch(banner, /macOS/);
  await screenshot("aviso-linux.png");
  await overlay.acknowledgeWarning();
});

test("outside a round the 🎙 button writes the recognised speech into the ask field, and 4 s of silence end it", async () => {
  await waitFor(async () => /transcreve seu microfone/.test((await attr("#dictation-btn", "title")) ?? ""), { what: "botão de ditado" });
  await dictate();
  await screenshot("ditado.png");
  await waitFor(async () => !(await dictating()), { timeoutMs: 20000, what: "ditado encerrado pelo silêncio" });
  // Nothing partial is left behind once the stretch of speech ended.
  assert.doesNotMatch(await value("#ask-input"), /…\]/);
  const opened = (await sessions()).at(-1);
  await waitFor(async () => (await gateway.session(opened.id)).ended, { what: "sessão do ditado encerrada" });
});

test("during a round the dictation leaves the round's microphone running", async () => {
  await overlay.click("#session-toggle");
  await waitFor(async () => (await overlay.query("#session-toggle.session-toggle--recording")) !== null, { what: "rodada gravando" });
  // The first round's notice covers the ask row until it is dismissed.
  const notice = await overlay.query('#panel-notices [data-action="dispensar-mic-aviso"]');
  if (notice && !notice.hidden) await overlay.click('#panel-notices [data-action="dispensar-mic-aviso"]');
  await waitFor(async () => (await overlay.query("#panel-notices")).hidden, { what: "aviso dispensado" });
  await dictate();
  await waitFor(async () => !(await dictating()), { timeoutMs: 20000, what: "ditado encerrado pelo silêncio" });
  const heard = async () => ((await pages.ask("index", { call: ["__veloroStt", "rollingTranscript"] })).value ?? "").match(/você: /g)?.length ?? 0;
  const atEnd = await heard();
  // What is said next still reaches the round: its capture was not stopped.
  await pulse.playOnce(speech, { into: "microphone" });
  await waitFor(async () => (await heard()) > atEnd, { timeoutMs: 45000, what: "a rodada ainda ouve o microfone" });
});
