import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Connection } from "../../tools/standins/src/speech/index.js";
import { openOverlayInChromium, type OverlayInChromium } from "./browser";
import type { FakeHost } from "./fakeShell";
import { FRAME_SAMPLES } from "./recording";

// What a user waits for on the built overlay page in Chromium against our
// gateway and the providers' stand-ins, each beside the stand-in's own delay
// in the same run, which no page could beat:
// - from the last loud frame of an utterance, as the host hands it over in
//   real time, to its final line painted in the transcript, beside the
//   provider's end-pointing (the silence it waits for before a final);
// - from a question's Enter to the first character of its answer painted,
//   beside the language model's wait before its first token.
const ROUNDS = 10;
const WARM_UP = 1;
const FIRST_TOKEN_MS = 300;
// An utterance of a steady tone, then silence past the detector's hangover
// and the provider's utterance gap, so each round starts from a quiet stream.
const TONE_SEC = 1.2;
const SILENCE_SEC = 2.5;

interface LatencyStamps {
  lastLoud?: number;
  finalPainted?: number;
  sent?: number;
  answerPainted?: number;
}

declare global {
  interface Window {
    __latency: LatencyStamps;
  }
}

// Installed before the page's own scripts. Stamps are on the page's clock;
// a paint is stamped at the first moment after the frame that shows it.
function installStamps(): void {
  window.__latency = {};
  const afterPaint = (stamp: (at: number) => void) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => stamp(performance.now());
      channel.port2.postMessage(null);
    });
  document.addEventListener(
    "keydown",
    (event) => {
      if (event.key === "Enter" && (event.target as Element | null)?.id === "ask-input") window.__latency.sent = performance.now();
    },
    { capture: true },
  );
  document.addEventListener("DOMContentLoaded", () => {
    const shell = (window as unknown as { __veloroShell: { listen(event: string, handler: (frame: { samples: number[]; source: string }) => void): unknown } }).__veloroShell;
    // After the page's own listener: the frame has been handed to it. Any
    // sample above 1 % of full scale is the tone; the silence is all zeros.
    shell.listen("audio://frame", (frame) => {
      if (frame.source === "system" && frame.samples.some((s) => Math.abs(s) > 0.01)) window.__latency.lastLoud = performance.now();
    });
    const transcript = document.getElementById("transcript-body");
    let finals = 0;
    if (transcript) {
      new MutationObserver(() => {
        const now = transcript.querySelectorAll("p.transcript-line--final").length;
        if (now === finals) return;
        finals = now;
        if (window.__latency.finalPainted === undefined) afterPaint((at) => (window.__latency.finalPainted = at));
      }).observe(transcript, { subtree: true, childList: true });
    }
    const answers = document.getElementById("response-body");
    if (answers) {
      new MutationObserver(() => {
        if (window.__latency.sent === undefined || window.__latency.answerPainted !== undefined) return;
        const all = answers.querySelectorAll(".msg--agente .msg-body");
        if (!all[all.length - 1]?.textContent) return;
        window.__latency.answerPainted = -1;
        afterPaint((at) => (window.__latency.answerPainted = at));
      }).observe(answers, { subtree: true, childList: true, characterData: true });
    }
  });
}

// 48 kHz stereo, as the host hands the page its frames.
function utterance(): number[] {
  const rate = 48_000;
  const samples: number[] = [];
  for (let i = 0; i < TONE_SEC * rate; i++) {
    const s = 0.25 * Math.sin((2 * Math.PI * 440 * i) / rate);
    samples.push(s, s);
  }
  for (let i = 0; i < SILENCE_SEC * rate; i++) samples.push(0, 0);
  return samples;
}

let overlay: OverlayInChromium;
let page: Page;
let system: Connection;

beforeAll(async () => {
  overlay = await openOverlayInChromium({ gateway: { language: { answer: "Sexta-feira, às dez.", wordDelayMs: 0, wordsPerChunk: 1 } } });
  await overlay.context.addInitScript(installStamps);
  page = overlay.page;
  await page.reload();
  await page.locator("#ask-input").waitFor();
  await page.evaluate((samples) => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.load(samples), utterance());
  const connections = Promise.all([overlay.gateway.speech.nextConnection(0), overlay.gateway.speech.nextConnection(1)]);
  await page.evaluate(() => window.__veloroStt!.start());
  // The microphone connects first.
  [, system] = await connections;
  overlay.gateway.language.plans.always({ stall: "first", ms: FIRST_TOKEN_MS });
});

afterAll(async () => {
  await page?.evaluate(() => window.__veloroStt!.stop());
  await overlay?.close();
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const line = (name: string, values: number[]) =>
  `${name}: mediana ${median(values).toFixed(1)} ms, mín ${Math.min(...values).toFixed(1)} ms, máx ${Math.max(...values).toFixed(1)} ms`;

async function speakOnce(): Promise<number> {
  await page.evaluate(() => (window.__latency = {}));
  await page.evaluate(
    ({ frameSamples }) => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.playLive("system", { gain: 1 }, frameSamples),
    { frameSamples: FRAME_SAMPLES },
  );
  await page.waitForFunction(() => window.__latency.finalPainted !== undefined, undefined, { timeout: 30_000 });
  const stamps = await page.evaluate(() => window.__latency);
  expect(stamps.lastLoud).toBeDefined();
  return stamps.finalPainted! - stamps.lastLoud!;
}

async function askOnce(): Promise<number> {
  await page.evaluate(() => (window.__latency = {}));
  await page.fill("#ask-input", "Quando é a entrega?");
  await page.press("#ask-input", "Enter");
  await page.waitForFunction(() => (window.__latency.answerPainted ?? -1) > 0, undefined, { timeout: 30_000 });
  const stamps = await page.evaluate(() => window.__latency);
  return stamps.answerPainted! - stamps.sent!;
}

it("end of an utterance to its final line, and a question to its answer's first character, beside the stand-ins' own delays", async () => {
  const endpointingMs = Number(system.query.endpointing);
  const finals: number[] = [];
  const answers: number[] = [];
  for (let round = 0; round < WARM_UP + ROUNDS; round++) {
    const final = await speakOnce();
    const answer = await askOnce();
    if (round < WARM_UP) continue;
    finals.push(final);
    answers.push(answer);
  }
  console.log(
    [
      `${ROUNDS} rodadas`,
      line("fim da fala → linha final pintada", finals),
      `  espera do provedor (endpointing, base): ${endpointingMs} ms; razão ${(median(finals) / endpointingMs).toFixed(2)}`,
      line("Enter da pergunta → primeiro caractere pintado", answers),
      `  espera do modelo pelo primeiro token (base): ${FIRST_TOKEN_MS} ms; razão ${(median(answers) / FIRST_TOKEN_MS).toFixed(2)}`,
    ].join("\n"),
  );
});
