import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { results, type Testbed } from "../../tools/testbed/src/index.js";
import { openOverlayInChromium, saveScreenshot, type OverlayInChromium } from "./browser";
import type { FakeHost } from "./fakeShell";
import { FRAME_SAMPLES } from "./recording";

// Live subtitles and the language knob on the built overlay page in
// Chromium, with the fake host playing the computer's audio.
const THEIRS = "o prazo da proposta é sexta-feira";

let overlay: OverlayInChromium;
let gateway: Testbed;
let page: Page;

beforeAll(async () => {
  overlay = await openOverlayInChromium({ speech: { text: "Bom dia a todos.", padBeforeSec: 0.2, padAfterSec: 0.5 } });
  ({ gateway, page } = overlay);
});
afterAll(() => overlay?.close());


type Rect = { x: number; y: number; width: number; height: number };
const lastRegions = () =>
  page.evaluate(() => {
    const calls = (window as unknown as { __fakeHost: FakeHost }).__fakeHost.commands.filter((c) => c.command === "set_interactive_rects");
    return (calls.at(-1)?.args as { rects: Rect[] } | undefined)?.rects ?? [];
  });

describe("the transcript's controls that were promised", () => {
  it("the language knob lists the recognition languages and keeps the one picked", async () => {
    await page.click("#lang-knob");
    await page.locator("#lang-menu:not([hidden])").waitFor();
    await saveScreenshot(page, "idioma.png");
    await page.click('#lang-menu [data-idioma="en-US"]');
    await expect(page.locator("#lang-knob").textContent()).resolves.toBe("EN-US ▾");
    await expect(page.evaluate(() => localStorage.getItem("veloro.sttIdiomaMic"))).resolves.toBe("en-US");
    await page.click("#lang-knob");
    await page.click('#lang-menu [data-idioma="pt-BR"]');
  });

  it("subtitles show what the others say near the bottom of the screen while the round records, and take no clicks", async () => {
    await page.click("#legenda-toggle");
    gateway.speech.useScript([]);
    gateway.speech.useScript([{ afterAudio: 10, send: results({ transcript: THEIRS, isFinal: false }) }]);
    await page.click("#session-toggle");
    await gateway.speech.nextConnection(1);
    await page.evaluate(({ frameSamples }) => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.play("system", 1, frameSamples), {
      frameSamples: FRAME_SAMPLES,
    });
    const caption = page.locator("#legenda:not([hidden])");
    await caption.waitFor();
    await expect(caption.textContent()).resolves.toBe(THEIRS);
    const box = (await caption.boundingBox())!;
    const viewport = page.viewportSize()!;
    expect(box.y + box.height).toBeGreaterThan(viewport.height - 160);
    expect(Math.abs(box.x + box.width / 2 - viewport.width / 2)).toBeLessThan(2);
    // A click on the caption reaches what lies under it, and no region covers it.
    const under = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.id ?? null, { x: box.x + box.width / 2, y: box.y + box.height / 2 });
    expect(under).not.toBe("legenda");
    const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const regions = await lastRegions();
    expect(regions.some((r) => centre.x >= r.x && centre.x <= r.x + r.width && centre.y >= r.y && centre.y <= r.y + r.height)).toBe(false);
    await saveScreenshot(page, "legenda.png");
    await page.click("#session-end");
    await page.locator("#legenda[hidden]").waitFor({ state: "attached" });
  });
});
