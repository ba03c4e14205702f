import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestbed, type SpeechConnection, type Testbed } from "../../tools/testbed/src/index.js";
import { loadSettings } from "../../ui/settings.ts";
import { SOURCE_PATH } from "../src/gateway/address.ts";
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
import { Desktop, type DesktopGroup, type LiveMessage, type LiveSocket } from "./desktop";
import { startPulse, type Pulse } from "./pulse";

// The extension as it ships, in Chromium, against our gateway with the
// speech provider's stand-in behind it: a group created and funded as the
// desktop does it, its code typed into the popup, and the tab's speech
// transcribed into the group's live socket at the wallet's expense.

const TITULO = "Reunião com cliente";
const NOVO_TITULO = "Reunião com cliente — parte 2";
// 100 ms of 16-bit mono 16 kHz audio.
const BLOCK_BYTES = 3200;
const BLOCK_SAMPLES = BLOCK_BYTES / 2;
// Silence after resampling and 16 bits stays far below this; espeak-ng's
// voice at full scale is well above it.
const SILENCE_RMS = 0.01;
// The pause after each sentence: no sample above this.
const PAUSE_RMS = 0.001;
// The speech stand-in's mark of what it heard, final.
const MARCA_FINAL = /^\[fala detectada — \d+,\d s\]$/;

// Screenshots of the popup, for a person to look at, when asked for.
async function keepScreenshot(popup: Popup, name: string): Promise<void> {
  const dir = process.env.VELORO_EXTENSION_SCREENSHOTS;
  if (!dir) return;
  await mkdir(dir, { recursive: true });
  await writeFile(join(dir, name), await popup.screenshot());
}

function blockRms(audio: Int16Array): number[] {
  const rms: number[] = [];
  for (let start = 0; start + BLOCK_SAMPLES <= audio.length; start += BLOCK_SAMPLES) {
    let sum = 0;
    for (let i = start; i < start + BLOCK_SAMPLES; i++) sum += (audio[i] / 32768) ** 2;
    rms.push(Math.sqrt(sum / BLOCK_SAMPLES));
  }
  return rms;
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

const finalLine = (title: string, grupoId: string) => (m: LiveMessage) =>
  m.t === "transcript" && m.grupoId === grupoId && m.isFinal === true && MARCA_FINAL.test(String(m.text)) && (m.source as { title?: string } | undefined)?.title === title;

describe("the extension in Chromium, on our gateway", () => {
  let work: Workspace;
  let display: Display;
  let testbed: Testbed;
  let group: DesktopGroup;
  let app: LiveSocket;
  let speech: SpeechPage;
  let context: BrowserContext;
  let page: Page;
  let popup: Popup;
  let pulse: Pulse;
  // The tab sockets the proxy in front of the gateway has seen open and close.
  const tabSockets = { opened: 0, closed: 0 };

  beforeAll(async () => {
    work = await workspace();
    const credential = loadSettings().sessionCredential;
    testbed = await startTestbed({ credential });
    testbed.traffic.on("socket", (socket: { path: string }) => void (socket.path === SOURCE_PATH && tabSockets.opened++));
    testbed.traffic.on("close", (socket: { path: string }) => void (socket.path === SOURCE_PATH && tabSockets.closed++));
    const desktop = await Desktop.signIn(testbed.baseUrl, credential);
    group = await desktop.createGroup("Reunião cliente", 2);
    app = await desktop.follow(group.id);
    const [extension, shown, speechPage] = await Promise.all([
      buildExtension(work.dir, testbed.baseUrl),
      startDisplay(),
      startSpeechPage(work.dir, "Bom dia a todos, vamos começar a reunião com o cliente.", TITULO),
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
    await app?.close();
    await Promise.all([speech?.close(), testbed?.close(), display?.close(), pulse?.close()]);
    await work?.close();
  });

  it("pairs the tab by the group's code; the group hears the tab's speech transcribed, in 100 ms blocks, as its budget falls", async () => {
    expect(await popup.text("aba-titulo")).toBe(TITULO);
    const typed = group.codigo.replace(/-/g, "").toLowerCase();
    await popup.type("codigo", typed.slice(0, 6));
    expect(await popup.evaluate("document.getElementById('codigo').value")).toBe(group.codigo.slice(0, 7));
    expect(await popup.evaluate("document.getElementById('conectar').disabled")).toBe(true);
    await popup.type("codigo", typed.slice(6));
    expect(await popup.evaluate("document.getElementById('conectar').disabled")).toBe(false);
    await popup.click("conectar");

    await popup.until("document.getElementById('estado').textContent === 'ouvindo'");
    expect(await popup.text("grupo-nome")).toBe("Reunião cliente");
    expect(await popup.text("sessao-aba")).toBe(`aba: ${TITULO}`);

    // What the group's window is sent: the stand-in's marks of the tab's
    // speech under the tab's title, and the wallet paying for it.
    const line = await app.seen(finalLine(TITULO, group.id), "uma fala da aba transcrita");
    expect(line).toMatchObject({ t: "transcript", grupoId: group.id, isFinal: true, source: { title: TITULO } });
    const budgets = () => app.received.filter((m) => m.t === "budget").map((m) => m.segundosRestantes as number);
    await app.seen((m) => m.t === "budget" && (m.segundosRestantes as number) <= 117, "o orçamento caindo");
    expect(budgets()[0]).toBe(120);
    expect(budgets().every((s, i, all) => i === 0 || s < all[i - 1])).toBe(true);
    // The popup follows the same budget.
    await popup.until("document.getElementById('budget').textContent === '⏳ ~1 min (1 fonte(s)) · carteira 1 créd'");

    // The provider gets the tab's blocks as the extension cut them.
    const connection = testbed.speech.connections.at(-1) as SpeechConnection;
    expect(connection.query.encoding).toBe("linear16");
    const deadline = Date.now() + 30_000;
    while (!heardSpeechPauseSpeech(blockRms(connection.audio()))) {
      if (Date.now() > deadline) throw new Error("o provedor não ouviu a fala, a pausa e a fala de novo");
      await connection.waitForAudio(connection.audioMessages + 5);
    }
    expect(connection.audioBytes).toBe(connection.audioMessages * BLOCK_BYTES);

    // Capturing a tab silences it; the user still hears it from the speakers.
    expect(await page.evaluate(() => (document.getElementById("fala") as HTMLAudioElement).paused)).toBe(false);
    expect(await pulse.loudestOf(2)).toBeGreaterThan(SILENCE_RMS);
    await keepScreenshot(popup, "popup-ouvindo.png");
  });

  it("sends the tab's new title, which the group's lines carry from then on", async () => {
    await page.evaluate((title) => {
      document.title = title;
    }, NOVO_TITULO);
    await popup.until(`document.getElementById('sessao-aba').textContent === ${JSON.stringify(`aba: ${NOVO_TITULO}`)}`);
    await app.seen(finalLine(NOVO_TITULO, group.id), "uma fala sob o novo título");
  });

  it("pauses when the connection is lost and comes back on its own, under the tab's current title", async () => {
    const opened = tabSockets.opened;
    expect(testbed.sever(SOURCE_PATH)).toBe(1);
    await popup.until("document.getElementById('estado').textContent === 'pausado'");
    expect(await popup.text("mensagem")).toMatch(/^sem conexão; nova tentativa em \d+ s$/);
    await keepScreenshot(popup, "popup-pausado.png");
    const dropped = app.received.length;
    await app.seen((m) => m.t === "budget" && m.fontesAtivas === 0, "a aba sair do grupo");
    await popup.until("document.getElementById('estado').textContent === 'ouvindo'");
    expect(tabSockets.opened).toBe(opened + 1);
    await app.seen((m) => app.received.indexOf(m) > dropped && finalLine(NOVO_TITULO, group.id)(m), "uma fala depois da reconexão");
  });

  it("stops the stream when the group's wallet runs out, and says so", async () => {
    await testbed.setWallet(group.id, 2);
    await popup.until("document.getElementById('mensagem').textContent === 'crédito do grupo esgotado'");
    expect(await popup.text("estado")).toBe("sem crédito");
    await app.seen((m) => m.t === "budget_exhausted" && m.grupoId === group.id, "o grupo sem crédito");
    await testbed.until(() => tabSockets.closed === tabSockets.opened);
    expect(await popup.evaluate("document.getElementById('parar').hidden")).toBe(true);
    // The capture itself is gone with its page: nothing more can be sent.
    await popup.evaluate(`new Promise((done, fail) => {
      const deadline = Date.now() + 10000;
      const check = () => chrome.runtime.getContexts({ contextTypes: ["OFFSCREEN_DOCUMENT"] }).then((found) => {
        if (found.length === 0) done(true);
        else if (Date.now() > deadline) fail(new Error("a página da captura continua aberta"));
        else setTimeout(check, 50);
      });
      check();
    })`);
    expect(tabSockets.opened).toBe(2);
    expect((await testbed.group(group.id))?.creditos).toBe(0);
    await keepScreenshot(popup, "popup-sem-credito.png");
  });
});
