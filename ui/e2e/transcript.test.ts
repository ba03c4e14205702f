import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { results, type Testbed } from "../../tools/testbed/src/index.js";
import { openOverlayInChromium, type OverlayInChromium } from "./browser";
import type { FakeHost } from "./fakeShell";
import { FRAME_SAMPLES } from "./recording";

const SPOKEN = "Bom dia a todos, vamos começar a reunião de planejamento agora.";
const PAD_BEFORE_SEC = 0.5;
const PAD_AFTER_SEC = 1;
const THEIR_LINE = "bom dia a todos, vamos começar a reunião de planejamento agora";
const OUR_LINE = "perfeito, eu começo pelos números do trimestre";

let overlay: OverlayInChromium;
let gateway: Testbed;
let page: Page;

beforeAll(async () => {
  overlay = await openOverlayInChromium({ speech: { text: SPOKEN, padBeforeSec: PAD_BEFORE_SEC, padAfterSec: PAD_AFTER_SEC } });
  ({ gateway, page } = overlay);
});

afterAll(() => overlay?.close());

// Runs in the page, so it reaches the fake host through the page's window.
const play = (source: "system" | "microphone", gain: number) =>
  page.evaluate(
    ({ source, gain, frameSamples }) => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.play(source, gain, frameSamples),
    { source, gain, frameSamples: FRAME_SAMPLES },
  );

const shownLines = () => page.locator("#transcript-body p.transcript-line").allTextContents();

describe("the overlay's live transcript in Chromium", () => {
  it("shows the empty state until a session starts", async () => {
    await expect(page.locator("#transcript-body .empty-state").textContent()).resolves.toBe(
      "aguardando sessão — aperte o play no cabeçalho para começar",
    );
  });

  it("streams speech of both sources to the stand-in, shows its results and holds back the microphone's echo", async () => {
    // The microphone connects first, so the first script is the microphone's.
    gateway.speech.useScript([
      { afterAudio: 10, send: results({ transcript: THEIR_LINE, isFinal: false, confidence: 0.8 }) },
      { afterAudio: 20, send: results({ transcript: THEIR_LINE, isFinal: true, confidence: 0.9 }) },
      { afterAudio: 30, send: results({ transcript: OUR_LINE, isFinal: true, start: 3, confidence: 0.93 }) },
    ]);
    gateway.speech.useScript([
      { afterAudio: 10, send: results({ transcript: "bom dia a todos", isFinal: false, confidence: 0.8 }) },
      { afterAudio: 60, send: results({ transcript: THEIR_LINE, isFinal: true, confidence: 0.95 }) },
    ]);
    const connections = Promise.all([gateway.speech.nextConnection(0), gateway.speech.nextConnection(1)]);
    await page.evaluate(() => window.__veloroStt!.start());
    const [mic, system] = await connections;
    expect([mic.query.language, system.query.language]).toEqual(["pt-BR", "multi"]);

    await play("system", 1);
    await page.locator("#transcript-body p.transcript-line--final", { hasText: THEIR_LINE }).waitFor();
    // The loudspeaker heard again by the microphone, a little quieter.
    await play("microphone", 0.5);
    await page.locator("#transcript-body p.transcript-line--final", { hasText: OUR_LINE }).waitFor();

    await expect(shownLines()).resolves.toEqual([`eles ${THEIR_LINE}`, `você ${OUR_LINE}`]);
    await expect(page.evaluate(() => window.__veloroStt!.rollingTranscript())).resolves.toBe(
      [`eles: ${THEIR_LINE}`, `você: ${THEIR_LINE}`, `você: ${OUR_LINE}`].join("\n"),
    );

    // 10 ms frames arrive as 160 samples of 16-bit audio at 16 kHz, one
    // message each: no stretch of the padding's silence outlasts the
    // detector's 1.5 s hangover.
    const frames = overlay.recordingSamples / FRAME_SAMPLES;
    await system.waitForAudio(frames);
    expect(system.query.sample_rate).toBe("16000");
    expect(system.audioMessages).toBe(frames);
    expect(system.audioBytes).toBe(frames * 320);

    // Each stream is ended with CloseStream, and the provider closes it once flushed.
    await page.evaluate(() => window.__veloroStt!.stop());
    await expect(Promise.all([mic.waitForClose(), system.waitForClose()])).resolves.toEqual([
      { code: 1000, reason: "" },
      { code: 1000, reason: "" },
    ]);
    const host = await page.evaluate(() => {
      const fake = (window as unknown as { __fakeHost: FakeHost }).__fakeHost;
      const capture = fake.commands.map((c) => c.command).filter((c) => c.endsWith("_capture"));
      return { capture, listeners: fake.listeners("audio://frame") };
    });
    expect(host).toEqual({ capture: ["start_capture", "stop_capture"], listeners: 0 });
    // The stop asks for the session's end without waiting for it.
    await expect.poll(async () => (await gateway.session(gateway.sessionIdOf(system)!))?.ended).toBe(true);
  });
});
