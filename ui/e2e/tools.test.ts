import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestbed, type Testbed } from "../../tools/testbed/src/index.js";
import { loadSettings } from "../settings";
import { buildPages, launchBrowser, ORIGIN, saveScreenshot, type BuiltPages } from "./browser";
import { installFakeShell, type FakeHost } from "./fakeShell";
import { FRAME_SAMPLES, speechRecording } from "./recording";

// The overlay's tools on the built page in Chromium, with a stand-in for the
// host and our gateway: the first-run tutorial, duplicated panels
// mirroring a real round's transcript, and the global shortcuts.
const VIEWPORT = { width: 1920, height: 1080 };
let gateway: Testbed;
let pages: BuiltPages;
let context: BrowserContext;
let recording: number[];

beforeAll(async () => {
  gateway = await startTestbed({ credential: loadSettings().sessionCredential });
  pages = await buildPages({ VELORO_GATEWAY_BASE_URL: gateway.baseUrl, VELORO_STT_STREAMING_URL: gateway.sttUrl });
  recording = Array.from(await speechRecording(pages.workDir, "Bom dia a todos, vamos começar a reunião de planejamento.", 0.3, 1.5));
  context = await launchBrowser(pages, VIEWPORT);
});

afterAll(async () => {
  await context?.close();
  await gateway?.close();
  await pages?.close();
});

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}
type Rect = { x: number; y: number; w: number; h: number };

const host = (page: Page) => page.evaluateHandle(() => (window as unknown as { __fakeHost: FakeHost }).__fakeHost);
const calls = async (page: Page, command: string) =>
  (await host(page)).evaluate((fake, name) => fake.commands.filter((c) => c.command === name).map((c) => c.args), command);
const lastRects = async (page: Page): Promise<Rect[]> => ((await calls(page, "set_interactive_rects")) as { rects: Rect[] }[]).at(-1)?.rects ?? [];
const box = async (page: Page, selector: string): Promise<Box> => {
  const b = await page.locator(selector).boundingBox();
  if (!b) throw new Error(`${selector} não está visível`);
  return b;
};
const covers = (rects: Rect[], b: Box) =>
  rects.some((r) => Math.abs(r.x - b.x) < 0.5 && Math.abs(r.y - b.y) < 0.5 && Math.abs(r.w - b.width) < 0.5 && Math.abs(r.h - b.height) < 0.5);

async function openOverlay(stored: Record<string, string> = {}): Promise<Page> {
  const page = await context.newPage();
  await page.addInitScript(installFakeShell, { stealthState: "excluded", loggedIn: true });
  await page.goto(`${ORIGIN}/index.html`);
  await page.evaluate((items) => {
    localStorage.clear();
    for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
  }, stored);
  await page.reload();
  await expect.poll(() => calls(page, "show_overlay")).toHaveLength(1);
  return page;
}

async function drag(page: Page, from: { x: number; y: number }, by: { x: number; y: number }): Promise<void> {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + by.x / 2, from.y + by.y / 2);
  await page.mouse.move(from.x + by.x, from.y + by.y);
  await page.mouse.up();
}


describe("the first-run tutorial", () => {
  it("appears under the session toggle on the first show, takes clicks, and Dispensar closes it for good and records", async () => {
    const page = await openOverlay();
    const tutorial = page.locator("#first-run-tutorial");
    await tutorial.waitFor();
    const toggle = await box(page, "#session-toggle");
    const card = await box(page, "#first-run-tutorial");
    expect([card.x, card.y]).toEqual([Math.round(toggle.x), Math.round(toggle.y + toggle.height + 12)]);
    expect(card.width).toBeLessThanOrEqual(340);
    await expect.poll(async () => covers(await lastRects(page), card)).toBe(true);

    await page.click("#first-run-tutorial .link");
    await expect(tutorial.count()).resolves.toBe(0);
    await expect.poll(async () => covers(await lastRects(page), card)).toBe(false);
    await expect(page.evaluate(() => localStorage.getItem("veloro.tutorialDone"))).resolves.toBe("true");
    await expect.poll(() => page.locator("#session-toggle").getAttribute("class")).toContain("session-toggle--recording");

    await page.reload();
    await expect.poll(() => calls(page, "show_overlay")).toHaveLength(1);
    await expect(tutorial.count()).resolves.toBe(0);
    await page.close();
  });

  it("opens the test video through the host before starting, and a round started from the toggle also closes it", async () => {
    const page = await openOverlay();
    await page.click("#first-run-tutorial .tutorial-video");
    await expect(calls(page, "open_external")).resolves.toEqual([{ url: loadSettings().tutorialVideoUrl }]);
    await expect.poll(() => calls(page, "start_session")).toHaveLength(1);

    const other = await openOverlay();
    await other.locator("#first-run-tutorial").waitFor();
    await other.click("#session-toggle");
    await expect.poll(() => other.locator("#first-run-tutorial").count()).toBe(0);
    await expect(other.evaluate(() => localStorage.getItem("veloro.tutorialDone"))).resolves.toBe("true");
    await page.close();
    await other.close();
  });
});

describe("duplicated panels", () => {
  it("place each copy 28 px further down, on the side with room, take clicks there, move by their header and close by their ✕", async () => {
    const page = await openOverlay();
    await page.locator("#first-run-tutorial").waitFor();
    const stack = await box(page, "#overlay-stack");
    await page.click("#group-duplicate");
    await page.click("#group-duplicate");
    const copies = page.locator(".panel-duplicate");
    await expect(copies.count()).resolves.toBe(2);
    const [g2, g3] = [await copies.nth(0).boundingBox(), await copies.nth(1).boundingBox()];
    // The stack's default place leaves no room on the right: they cascade left.
    expect(g2).toMatchObject({ x: stack.x - 28, y: stack.y + 28, width: stack.width });
    expect(g3).toMatchObject({ x: stack.x - 56, y: stack.y + 56 });
    await saveScreenshot(page, "duplicado-e-tutorial.png");
    await page.click("#first-run-tutorial .link");

    // The topmost copy's transcript area is a region of its own.
    const transcript = (await copies.nth(1).locator("#panel-transcricao").boundingBox())!;
    await expect.poll(async () => covers(await lastRects(page), transcript)).toBe(true);

    // Its copilot controls are pictures; the main panel's still work.
    await expect(copies.nth(1).locator("#ask-input").isDisabled()).resolves.toBe(true);
    await expect(page.locator("#main-panel >> nth=0").locator("#ask-input").isEnabled()).resolves.toBe(true);

    const header = (await copies.nth(1).locator("#pill-credits").boundingBox())!;
    const prefsBefore = await page.evaluate(() => localStorage.getItem("veloro_overlay_prefs"));
    await drag(page, { x: header.x + 4, y: header.y + 4 }, { x: -900, y: 300 });
    await expect(copies.nth(1).boundingBox()).resolves.toMatchObject({ x: g3!.x - 900, y: g3!.y + 300 });
    await expect(page.evaluate(() => localStorage.getItem("veloro_overlay_prefs"))).resolves.toBe(prefsBefore);
    const locks = (await calls(page, "set_pointer_lock")) as { locked: boolean }[];
    expect(locks.at(-1)).toEqual({ locked: false });

    await copies.nth(0).locator("#panel-hide").click();
    await expect(copies.count()).resolves.toBe(1);
    await expect(page.locator("#overlay-stack").isVisible()).resolves.toBe(true);
    await page.close();
  });

  it("mirror the transcript of a real round, and hide and show with the overlay on its shortcut", async () => {
    const page = await openOverlay({ "veloro.tutorialDone": "true" });
    await (await host(page)).evaluate((fake, samples) => fake.load(samples), recording);
    await page.click("#group-duplicate");
    const earlier = gateway.speech.connections.length;
    // The copy cascades over the main header; the toggle's corner stays free.
    await page.click("#overlay-stack #session-toggle", { position: { x: 4, y: 4 } });
    // Both sources connected: the microphone's and the system's.
    await gateway.speech.nextConnection(earlier + 1);
    // Frames played before the page listens for them would meet no one.
    await expect.poll(async () => (await host(page)).evaluate((fake) => fake.listeners("audio://frame"))).toBeGreaterThan(0);
    await (await host(page)).evaluate((fake, frameSamples) => fake.play("system", 1, frameSamples), FRAME_SAMPLES);

    await page.locator("#overlay-stack #transcript-body p.transcript-line--final").first().waitFor({ timeout: 20_000 });
    const mirrored = () =>
      page.evaluate(() => {
        const [main, copy] = document.querySelectorAll("#transcript-body");
        return copy.querySelector(".transcript-line--final") !== null && copy.innerHTML === main.innerHTML;
      });
    await expect.poll(mirrored).toBe(true);

    const shortcuts = await (await host(page)).evaluate((fake) => fake.shortcuts());
    expect(shortcuts).toEqual(["CommandOrControl+Space", "CommandOrControl+H"]);
    await (await host(page)).evaluate((fake) => fake.press("CommandOrControl+H"));
    await expect.poll(() => page.locator(".panel-duplicate").isVisible()).toBe(false);
    await expect.poll(() => lastRects(page)).toEqual([]);
    await (await host(page)).evaluate((fake) => fake.press("CommandOrControl+H"));
    await expect.poll(() => page.locator(".panel-duplicate").isVisible()).toBe(true);
    await expect((await host(page)).evaluate((fake) => fake.windowCalls)).resolves.toEqual(["hide"]);
    await expect(calls(page, "show_overlay")).resolves.toHaveLength(2);

    // The other shortcut asks about the transcript so far, during the round.
    await (await host(page)).evaluate((fake) => fake.press("CommandOrControl+Space"));
    await page.locator("#overlay-stack #response-body .msg--agente").waitFor();
    await page.close();
  });
});
