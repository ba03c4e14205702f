// A round as a meeting has them, in real time: they speak, fall silent for
// longer than the provider keeps a silent stream, and speak again. The page
// as the app ships it, in Chromium, with the host's frames played live by a
// fake shell, against our gateway and the speech stand-in.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openOverlayInChromium, type OverlayInChromium } from "./browser";
import type { FakeHost } from "./fakeShell";
import { FRAME_SAMPLES } from "./recording";

const SILENCE_SEC = 15;

let overlay: OverlayInChromium;
let page: Page;

beforeAll(async () => {
  overlay = await openOverlayInChromium({ speech: { text: "Vamos revisar os números do trimestre.", padBeforeSec: 0.5, padAfterSec: 1 } });
  ({ page } = overlay);
});

afterAll(() => overlay?.close());

const playLive = (part: { gain: number } | { silenceSec: number }) =>
  page.evaluate(
    ({ part, frameSamples }) => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.playLive("system", part, frameSamples),
    { part, frameSamples: FRAME_SAMPLES },
  );

const finalsOfTheirs = () => page.locator("#transcript-body p.transcript-line--final", { hasText: /^eles \[fala detectada/ });

describe("a round with a long silence in Chromium", () => {
  it("transcribes the speech on both sides of the silence, keeps the streams alive through it, and bills the time they were open", { timeout: 120_000 }, async () => {
    const connections = Promise.all([overlay.gateway.speech.nextConnection(0), overlay.gateway.speech.nextConnection(1)]);
    await page.evaluate(() => window.__veloroStt!.start());
    // The microphone connects first; it hears nothing in this round at all.
    const [mic, system] = await connections;

    await playLive({ gain: 1 });
    await finalsOfTheirs().first().waitFor();
    const keepAlivesBefore = system.keepAlives;

    await playLive({ silenceSec: SILENCE_SEC });
    expect(system.closed).toBeNull();
    expect(system.keepAlives - keepAlivesBefore).toBeGreaterThanOrEqual(2);

    await playLive({ gain: 1 });
    await finalsOfTheirs().nth(1).waitFor();
    await expect(finalsOfTheirs().count()).resolves.toBe(2);
    expect(await page.locator("#transcript-body .transcript-notice").count()).toBe(0);

    await page.evaluate(() => window.__veloroStt!.stop());
    await Promise.all([mic.waitForClose(), system.waitForClose()]);
    expect([mic.closed, system.closed]).toEqual([
      { code: 1000, reason: "" },
      { code: 1000, reason: "" },
    ]);
    expect(mic.keepAlives).toBeGreaterThanOrEqual(5);
    expect(overlay.gateway.speech.connections).toHaveLength(2);

    // Each session is billed from its token to its end, which the page asks
    // for as it closes the stream: the two differ by a handshake. A session
    // billed on after its stream closed would be off by the whole silence.
    for (const connection of [mic, system]) {
      const session = () => overlay.gateway.session(overlay.gateway.sessionIdOf(connection)!);
      await expect.poll(async () => (await session())?.ended).toBe(true);
      const billed = (await session())!.secondsConsumed;
      const open = (connection.closedAt! - connection.openedAt) / 1000;
      expect(Math.abs(billed - open)).toBeLessThan(2);
    }
  });
});
