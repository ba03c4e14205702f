import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  buildExtension,
  launchWithExtension,
  Popup,
  speechPlaying,
  startDisplay,
  startSpeechPage,
  workspace,
  type Display,
  type SpeechPage,
  type Workspace,
} from "./browser";
import { startPulse, type Pulse } from "./pulse";
import { FRAME_BYTES, startTabAudioReceiver, type TabAudioReceiver } from "./tabAudioReceiver";

const CODIGO = "VG-7K2M-Q9XD";
const GRUPO = { id: "g-reuniao", nome: "Reunião cliente" };
// Silence after resampling and 16 bits stays far below this; espeak-ng's
// voice at full scale is well above it.
const SILENCE_RMS = 0.01;
// The pause after each sentence: no sample above this.
const PAUSE_RMS = 0.001;

// Screenshots of the popup, for a person to look at, when asked for.
async function keepScreenshot(popup: Popup, name: string): Promise<void> {
  const dir = process.env.VELORO_EXTENSION_SCREENSHOTS;
  if (!dir) return;
  await mkdir(dir, { recursive: true });
  await writeFile(join(dir, name), await popup.screenshot());
}

// The tab says its sentence, pauses for 0.6 s and says it again: in the
// blocks, in their order, a run of speech, a run of at least five silent
// blocks, and speech again.
function heardSpeechPauseSpeech(rms: number[]): boolean {
  const runs: { loud: boolean; length: number }[] = [];
  for (const value of rms) {
    const loud = value > SILENCE_RMS;
    if (!loud && value > PAUSE_RMS) continue;
    const last = runs.at(-1);
    if (last && last.loud === loud) last.length++;
    else runs.push({ loud, length: 1 });
  }
  return runs.some((run, i) => !run.loud && run.length >= 5 && runs[i - 1]?.loud && runs[i - 1].length >= 5 && runs[i + 1]?.loud);
}

describe("the extension in Chromium", () => {
  let work: Workspace;
  let display: Display;
  let receiver: TabAudioReceiver;
  let speech: SpeechPage;
  let context: BrowserContext;
  let page: Page;
  let popup: Popup;
  let pulse: Pulse;

  beforeAll(async () => {
    work = await workspace();
    receiver = await startTabAudioReceiver({ codigo: CODIGO, grupo: GRUPO, segundos: 600 });
    const [extension, shown, speechPage] = await Promise.all([
      buildExtension(work.dir, receiver.baseUrl),
      startDisplay(),
      startSpeechPage(work.dir, "Bom dia a todos, vamos começar a reunião com o cliente.", "Reunião com cliente"),
    ]);
    display = shown;
    speech = speechPage;
    pulse = await startPulse(work.dir);
    context = await launchWithExtension(work.dir, extension, display, pulse.env);
    page = context.pages()[0] ?? (await context.newPage());
    await page.goto(speech.url);
    await speechPlaying(page);
    popup = await Popup.open(page, display);
  });

  afterAll(async () => {
    await context?.close();
    await Promise.all([speech?.close(), receiver?.close(), display?.close(), pulse?.close()]);
    await work?.close();
  });

  it("pairs the tab it was opened on by its code and streams the tab's speech in 100 ms blocks", async () => {
    expect(await popup.text("aba-titulo")).toBe("Reunião com cliente");
    await popup.type("codigo", "vg7k2m");
    expect(await popup.evaluate("document.getElementById('codigo').value")).toBe("VG-7K2M");
    expect(await popup.evaluate("document.getElementById('conectar').disabled")).toBe(true);
    await popup.type("codigo", "q9xd");
    expect(await popup.evaluate("document.getElementById('conectar').disabled")).toBe(false);
    await popup.click("conectar");

    await popup.until("document.getElementById('estado').textContent === 'ouvindo'");
    expect(receiver.hellos).toEqual([{ t: "hello", protocol: 1, codigo: CODIGO, titulo: "Reunião com cliente" }]);
    expect(await popup.text("grupo-nome")).toBe(GRUPO.nome);

    await receiver.until(() => heardSpeechPauseSpeech(receiver.frames.map((f) => f.rms)), "a fala, a pausa e a fala de novo");
    expect(receiver.faults).toEqual([]);
    expect(receiver.frames.every((f) => f.bytes === FRAME_BYTES)).toBe(true);
    // Capturing a tab silences it; the user still hears it from the speakers.
    expect(await page.evaluate(() => (document.getElementById("fala") as HTMLAudioElement).paused)).toBe(false);
    expect(await pulse.loudestOf(2)).toBeGreaterThan(SILENCE_RMS);

    // The budget the far end answers as the audio is used.
    await popup.until("document.getElementById('budget').textContent.includes('carteira')");
    expect(await popup.text("budget")).toMatch(/^⏳ ~9 min \(1 fonte\(s\)\) · carteira 10 créd$/);
    await keepScreenshot(popup, "popup-ouvindo.png");
  });

  it("sends the tab's new title", async () => {
    await page.evaluate(() => {
      document.title = "Reunião com cliente — parte 2";
    });
    await receiver.until(() => receiver.titles.includes("Reunião com cliente — parte 2"), "o novo título da aba");
    await popup.until("document.getElementById('sessao-aba').textContent === 'aba: Reunião com cliente — parte 2'");
  });

  it("pauses when the connection is lost and comes back on its own", async () => {
    const hellos = receiver.hellos.length;
    receiver.drop();
    await popup.until("document.getElementById('estado').textContent === 'pausado'");
    expect(await popup.text("mensagem")).toMatch(/^sem conexão; nova tentativa em \d+ s$/);
    await keepScreenshot(popup, "popup-pausado.png");
    await receiver.until(() => receiver.hellos.length === hellos + 1, "a aba conectar de novo");
    expect(receiver.hellos.at(-1)).toEqual({ t: "hello", protocol: 1, codigo: CODIGO, titulo: "Reunião com cliente — parte 2" });
    await popup.until("document.getElementById('estado').textContent === 'ouvindo'");
    const before = receiver.frames.length;
    await receiver.until(() => receiver.frames.length >= before + 5, "áudio depois da reconexão");
  });

  it("stops the stream when the group's credit runs out, and says so", async () => {
    receiver.exhaust();
    await popup.until("document.getElementById('mensagem').textContent === 'crédito do grupo esgotado'");
    expect(await popup.text("estado")).toBe("sem crédito");
    await receiver.until(() => receiver.closes.length === 2, "a aba encerrar a conexão");
    expect(receiver.closes.at(-1)).toBe(1000);
    const after = receiver.frames.length;
    expect(await popup.evaluate("document.getElementById('parar').hidden")).toBe(true);
    // The capture itself is gone with its page: nothing more can arrive.
    await popup.evaluate(`new Promise((done, fail) => {
      const deadline = Date.now() + 10000;
      const check = () => chrome.runtime.getContexts({ contextTypes: ["OFFSCREEN_DOCUMENT"] }).then((found) => {
        if (found.length === 0) done(true);
        else if (Date.now() > deadline) fail(new Error("a página da captura continua aberta"));
        else setTimeout(check, 50);
      });
      check();
    })`);
    expect(receiver.frames.length).toBe(after);
    expect(receiver.hellos.length).toBe(2);
    await keepScreenshot(popup, "popup-sem-credito.png");
  });
});
