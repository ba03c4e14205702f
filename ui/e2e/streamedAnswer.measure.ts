import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { openOverlayInChromium, type OverlayInChromium } from "./browser";

// From the first byte of an answer's text reaching the page to its first
// character painted, on the built overlay page in Chromium against the local
// gateway's streamed chat: a 20 KB answer streamed a word per chunk, against
// the same answer sent whole and written at once.
const ROUNDS = 15;
const WARM_UP = 2;
const WORD_PACE_MS = 20;

interface Stamps {
  firstByte?: number;
  firstChar?: number;
  painted?: number;
}

declare global {
  interface Window {
    __stamps: Stamps;
  }
}

// Installed before the page's own scripts: the chat's response body is read
// through a stream that stamps the first read carrying answer text, and a
// watcher on the response area stamps the first character of the newest
// answer, then the first moment after the frame that shows it.
function installStamps(): void {
  window.__stamps = {};
  let latest = 0;
  const originalFetch = window.fetch.bind(window);
  window.fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
    const response = await originalFetch(input, init);
    const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    if (!url.endsWith("/chat/completions") || !response.body) return response;
    const id = ++latest;
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    const body = new ReadableStream<Uint8Array>({
      async pull(controller) {
        const { done, value } = await reader.read();
        if (done) {
          controller.close();
          return;
        }
        if (id === latest && window.__stamps.firstByte === undefined && decoder.decode(value, { stream: true }).includes('"content"')) {
          window.__stamps.firstByte = performance.now();
        }
        controller.enqueue(value);
      },
      cancel: (reason) => reader.cancel(reason),
    });
    return new Response(body, { status: response.status, statusText: response.statusText, headers: response.headers });
  };
  const watch = () => {
    const area = document.getElementById("response-body");
    if (!area) return;
    new MutationObserver(() => {
      const stamps = window.__stamps;
      if (stamps.firstChar !== undefined) return;
      const answers = area.querySelectorAll(".msg--agente .msg-body");
      if (!answers[answers.length - 1]?.textContent) return;
      stamps.firstChar = performance.now();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => (stamps.painted = performance.now());
        channel.port2.postMessage(null);
      });
    }).observe(area, { subtree: true, childList: true, characterData: true });
  };
  document.addEventListener("DOMContentLoaded", watch);
}

const answer = (() => {
  const words = "Suporte em até 4h úteis já no básico; no Pro, chat dedicado. Oferecer os SLAs por escrito ainda hoje.".split(" ");
  const out: string[] = [];
  for (let size = 0, i = 0; size < 20_000; i++) {
    out.push(words[i % words.length]);
    size += words[i % words.length].length + 1;
  }
  return out.join(" ");
})();

let overlay: OverlayInChromium;
let page: Page;

beforeAll(async () => {
  overlay = await openOverlayInChromium({ gateway: { language: { answer, wordDelayMs: WORD_PACE_MS } } });
  await overlay.context.addInitScript(installStamps);
  page = overlay.page;
  await page.reload();
  await page.locator("#ask-input").waitFor();
});

afterAll(async () => {
  await overlay?.close();
});

// One question; the next one overtakes this answer, so nothing waits for
// the rest of the 20 KB.
async function ask(wordsPerChunk: number): Promise<Required<Stamps>> {
  overlay.gateway.language.options.wordsPerChunk = wordsPerChunk;
  await page.evaluate(() => (window.__stamps = {}));
  await page.fill("#ask-input", "Quais são os prazos de suporte?");
  await page.press("#ask-input", "Enter");
  await page.waitForFunction(() => window.__stamps.painted !== undefined, undefined, { timeout: 30_000 });
  const stamps = await page.evaluate(() => window.__stamps);
  expect(stamps.firstByte).toBeDefined();
  return stamps as Required<Stamps>;
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

it(
  "first streamed byte to first painted character, a word per chunk against the whole answer at once",
  async () => {
    const streamed: number[] = [];
    const whole: number[] = [];
    for (let round = 0; round < WARM_UP + ROUNDS; round++) {
      const s = await ask(1);
      const w = await ask(Infinity);
      if (round < WARM_UP) continue;
      streamed.push(s.painted - s.firstByte);
      whole.push(w.painted - w.firstByte);
    }
    const line = (name: string, values: number[]) =>
      `${name}: mediana ${median(values).toFixed(2)} ms, mín ${Math.min(...values).toFixed(2)} ms, máx ${Math.max(...values).toFixed(2)} ms`;
    console.log(
      [
        `resposta de ${answer.length} caracteres, ${ROUNDS} perguntas de cada`,
        line("uma palavra por pedaço", streamed),
        line("a resposta inteira de uma vez (base)", whole),
        `razão: ${(median(streamed) / median(whole)).toFixed(2)}`,
      ].join("\n"),
    );
  },
  300_000,
);
