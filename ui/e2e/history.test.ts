import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { results, type Testbed } from "../../tools/testbed/src/index.js";
import { openOverlayInChromium, saveScreenshot, type OverlayInChromium } from "./browser";
import type { FakeHost } from "./fakeShell";
import { FRAME_SAMPLES } from "./recording";

// A round ending in a storage Chromium has filled to its quota: the built
// overlay page against our gateway, with the fake host playing speech.
const HEARD = "eles: ".concat("vamos revisar o orçamento do trimestre e fechar as entregas da equipe ".repeat(3).trim());
const SAID = HEARD.slice("eles: ".length);

let overlay: OverlayInChromium;
let gateway: Testbed;
let page: Page;

beforeAll(async () => {
  overlay = await openOverlayInChromium({ speech: { text: "Bom dia a todos.", padBeforeSec: 0.2, padAfterSec: 0.5 } });
  ({ gateway, page } = overlay);
});
afterAll(() => overlay?.close());

const play = (source: "system" | "microphone") =>
  page.evaluate(({ source, frameSamples }) => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.play(source, 1, frameSamples), {
    source,
    frameSamples: FRAME_SAMPLES,
  });

// Fills the origin's storage until it refuses one more character.
const fillStorage = () =>
  page.evaluate(() => {
    let filler = "";
    for (let chunk = 1 << 22; chunk >= 1; chunk >>= 1) {
      for (;;) {
        try {
          localStorage.setItem("teste.lastro", filler + "x".repeat(chunk));
          filler += "x".repeat(chunk);
        } catch {
          break;
        }
      }
    }
    return filler.length;
  });

const stored = (key: string) => page.evaluate((k) => localStorage.getItem(k), key);

describe("a round the full storage cannot file", () => {
  it("says so on the end card, keeps the transcript on screen and in the live copy, and is filed once there is room", async () => {
    gateway.speech.useScript([]);
    gateway.speech.useScript([{ afterAudio: 10, send: results({ transcript: SAID, isFinal: true }) }]);
    await page.click("#session-toggle");
    await gateway.speech.nextConnection(1);
    await play("system");
    await page.locator("#transcript-body p.transcript-line--final", { hasText: SAID }).waitFor();
    // The live save runs every 2.5 s while the round records.
    await expect.poll(() => stored("veloro.transcript.live"), { timeout: 10_000 }).toContain(SAID);

    expect(await fillStorage()).toBeGreaterThan(1_000_000);
    await page.click("#session-end");
    const title = page.locator("#response-body .end-actions__title");
    // The end waits, bounded, for the provider to flush the streams first.
    await expect.poll(() => title.textContent(), { timeout: 5000 }).toMatch(/^Transcrição encerrada, mas não salva no histórico — ela continua aqui na tela\./);
    await expect(page.locator("#transcript-body").textContent()).resolves.toContain(SAID);
    expect(JSON.parse((await stored("veloro.transcript.live"))!).text).toBe(HEARD);
    expect(await stored("veloro.history")).toBeNull();
    await saveScreenshot(page, "fim-sem-salvar.png");

    // Room again, and the next start of the page files the round.
    await page.evaluate(() => localStorage.removeItem("teste.lastro"));
    await page.reload();
    await expect.poll(async () => JSON.parse((await stored("veloro.history")) ?? "[]").map((e: { text: string }) => e.text)).toEqual([HEARD]);
    expect(await stored("veloro.transcript.live")).toBeNull();
  });
});
