import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildPages, launchBrowser, ORIGIN, type BuiltPages } from "./browser";
import { installFakeShell, type FakeHost, type FakeShellOptions } from "./fakeShell";

// The overlay page as built, in Chromium with a stand-in for the host: where
// the panel lands, how it moves, what it reports as clickable, and when it
// asks for its window to be shown.
const VIEWPORT = { width: 1920, height: 1080 };
let pages: BuiltPages;
let context: BrowserContext;

beforeAll(async () => {
  pages = await buildPages();
  context = await launchBrowser(pages, VIEWPORT);
});

afterAll(async () => {
  await context?.close();
  await pages?.close();
});

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

async function openOverlay(shell: FakeShellOptions = { stealthState: "excluded", loggedIn: true }, stored: Record<string, string> = {}): Promise<Page> {
  const page = await context.newPage();
  await page.addInitScript(installFakeShell, shell);
  await page.goto(`${ORIGIN}/index.html`);
  // The first-run tutorial would cover part of the panel; it has tests of its own.
  await page.evaluate((items) => {
    localStorage.clear();
    for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
  }, { "veloro.tutorialDone": "true", ...stored });
  await page.reload();
  await page.waitForFunction(() => (window as unknown as { __fakeHost?: FakeHost }).__fakeHost?.commands.some((c) => c.command === "is_logged_in"));
  return page;
}

const calls = (page: Page, command: string) =>
  page.evaluate((name) => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.commands.filter((c) => c.command === name).map((c) => c.args), command);
const lastRects = async (page: Page) => {
  const sent = (await calls(page, "set_interactive_rects")) as { rects: { x: number; y: number; w: number; h: number }[] }[];
  return sent.at(-1)?.rects ?? [];
};
const box = async (page: Page, selector: string): Promise<Box> => {
  const b = await page.locator(selector).boundingBox();
  if (!b) throw new Error(`${selector} não está visível`);
  return b;
};
const storedPrefs = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("veloro_overlay_prefs") ?? "null"));
const contains = (rects: { x: number; y: number; w: number; h: number }[], b: Box) =>
  rects.some((r) => Math.abs(r.x - b.x) < 0.5 && Math.abs(r.y - b.y) < 0.5 && Math.abs(r.w - b.width) < 0.5 && Math.abs(r.h - b.height) < 0.5);

async function drag(page: Page, from: { x: number; y: number }, by: { x: number; y: number }): Promise<void> {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + by.x / 2, from.y + by.y / 2);
  await page.mouse.move(from.x + by.x, from.y + by.y);
  await page.mouse.up();
}

describe("the overlay page in Chromium", () => {
  it("opens on a first run 24 px from the right edge, shows the window once and reports the panel's parts", async () => {
    const page = await openOverlay();
    await page.waitForFunction(() => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.commands.some((c) => c.command === "show_overlay"));
    expect(await box(page, "#overlay-stack")).toMatchObject({ x: 1524, y: 20, width: 372 });
    expect(await box(page, "#panel-body")).toMatchObject({ height: 380 });
    expect(await calls(page, "show_overlay")).toHaveLength(1);
    expect(await page.locator("#stealth-banner").isHidden()).toBe(true);
    await expect(page.locator("#share-status").textContent()).resolves.toBe("invisível no share");

    // The regions follow the layout, which settles as the page's data arrives.
    for (const part of ["#drag-handle", "#panel-transcricao", "#panel-agente", "#panel-entrega", "#resize-grip"]) {
      await expect.poll(async () => contains(await lastRects(page), await box(page, part)), { message: part }).toBe(true);
    }
    const rects = await lastRects(page);
    // The panel itself is not a region: its padding and gaps let clicks through.
    expect(contains(rects, await box(page, "#main-panel"))).toBe(false);
    await page.close();
  });

  it("reports of the areas a short panel's body scrolls only what the body shows, and nothing of those wholly out of it", async () => {
    const stored = { veloro_overlay_prefs: JSON.stringify({ posX: 100, posY: 100, op: 85, blur: 20, largura: 372, altura: 120 }) };
    const page = await openOverlay(undefined, stored);
    await expect.poll(async () => contains(await lastRects(page), await box(page, "#drag-handle"))).toBe(true);
    const body = await box(page, "#panel-body");
    const seen: Box[] = [];
    for (const part of ["#panel-transcricao", "#panel-agente", "#panel-entrega"]) {
      const b = await box(page, part);
      const top = Math.max(b.y, body.y);
      const bottom = Math.min(b.y + b.height, body.y + body.height);
      if (bottom > top) seen.push({ x: b.x, y: top, width: b.width, height: bottom - top });
    }
    // The case is only one if some area runs out of the body.
    expect(seen.length).toBeLessThan(3);
    for (const part of seen) await expect.poll(async () => contains(await lastRects(page), part)).toBe(true);
    const below = (await lastRects(page)).filter((r) => r.x >= body.x && r.x + r.w <= body.x + body.width && r.y < body.y + body.height && r.y + r.h > body.y + body.height + 0.5);
    expect(below).toEqual([]);
    await page.close();
  });

  it("moves by its header, even by the credits text, but not from a button, and stops at the right edge", async () => {
    const page = await openOverlay();
    const credits = await box(page, "#pill-credits");
    await drag(page, { x: credits.x + 5, y: credits.y + 5 }, { x: -400, y: 100 });
    expect(await box(page, "#overlay-stack")).toMatchObject({ x: 1124, y: 120 });

    const toggle = await box(page, "#session-toggle");
    await drag(page, { x: toggle.x + 5, y: toggle.y + 5 }, { x: -200, y: 0 });
    expect((await box(page, "#overlay-stack")).x).toBe(1124);

    const header = await box(page, "#drag-handle");
    await drag(page, { x: header.x + header.width / 2, y: header.y + 4 }, { x: 2000, y: 0 });
    expect((await box(page, "#overlay-stack")).x).toBe(1532);
    await expect(storedPrefs(page)).resolves.toMatchObject({ posX: 1532, posY: 120 });
    // Pointer lock held from the press to the release.
    const locks = (await calls(page, "set_pointer_lock")) as { locked: boolean }[];
    expect(locks.at(-1)).toEqual({ locked: false });
    expect(locks.some((l) => l.locked)).toBe(true);
    await page.close();
  });

  it("resizes from a corner keeping the opposite edge, expands to the screen and back, and comes back where it was", async () => {
    const stored = { veloro_overlay_prefs: JSON.stringify({ posX: 100, posY: 100, op: 85, blur: 20, largura: 372, altura: 380 }) };
    const page = await openOverlay(undefined, stored);
    const before = await box(page, "#main-panel");
    const grip = await box(page, "#resize-grip-tl");
    await drag(page, { x: grip.x + 7, y: grip.y + 7 }, { x: -50, y: -30 });
    const after = await box(page, "#main-panel");
    expect(after).toMatchObject({ x: 50, y: 70, width: 422 });
    expect(await box(page, "#panel-body")).toMatchObject({ height: 410 });
    expect(after.x + after.width).toBe(before.x + before.width);

    await page.click("#group-expand");
    expect(await box(page, "#overlay-stack")).toMatchObject({ x: 8, y: 12, width: 1896 });
    expect(await box(page, "#panel-body")).toMatchObject({ height: 960 });
    await expect(page.locator("#group-expand.on").count()).resolves.toBe(1);
    await page.click("#group-expand");
    expect(await box(page, "#overlay-stack")).toMatchObject({ x: 50, y: 70, width: 422 });

    await page.reload();
    expect(await box(page, "#overlay-stack")).toMatchObject({ x: 50, y: 70, width: 422 });
    await page.close();
  });

  it("keeps the panel on screen when the viewport shrinks", async () => {
    const page = await openOverlay();
    await page.setViewportSize({ width: 800, height: 600 });
    await page.waitForFunction(() => document.getElementById("overlay-stack")!.getBoundingClientRect().right <= 800);
    const stack = await box(page, "#overlay-stack");
    expect(stack.x).toBe(800 - (372 + 16));
    await page.setViewportSize(VIEWPORT);
    await page.close();
  });

  it("reports the settings popover only while open, and changes the look from its sliders", async () => {
    const page = await openOverlay();
    await page.click("#settings-toggle");
    const popover = await box(page, "#settings-panel");
    await expect.poll(async () => contains(await lastRects(page), popover)).toBe(true);

    await page.locator("#slider-blur").fill("0");
    await expect(page.locator("#slider-blur-value").textContent()).resolves.toBe("0px");
    await page.locator("#slider-opacity").fill("35");
    await expect(page.locator("#slider-opacity-value").textContent()).resolves.toBe("35%");
    await expect(storedPrefs(page)).resolves.toMatchObject({ op: 35, blur: 0 });
    const surface = await page.locator("#main-panel").evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(surface).toBe("rgba(14, 17, 21, 0.35)");

    await page.click("#settings-reset");
    await expect(storedPrefs(page)).resolves.toEqual({ posX: 1524, posY: 20, op: 85, blur: 20, largura: 372, altura: 380 });
    await page.click("#settings-close");
    await expect.poll(async () => contains(await lastRects(page), popover)).toBe(false);
    await page.close();
  });

  it("collapses to its header and hides the whole overlay", async () => {
    const page = await openOverlay();
    await page.click("#panel-collapse");
    await expect(page.locator("#panel-body").isHidden()).resolves.toBe(true);
    await expect(page.locator("#panel-collapse").getAttribute("title")).resolves.toBe("Mostrar painel");
    await expect.poll(async () => contains(await lastRects(page), await box(page, "#panel-transcricao").catch(() => ({ x: -1, y: -1, width: 0, height: 0 })))).toBe(false);
    await page.click("#panel-collapse");
    await expect(page.locator("#panel-body").isVisible()).resolves.toBe(true);

    await page.click("#panel-hide");
    await expect.poll(() => lastRects(page)).toEqual([]);
    await expect(page.evaluate(() => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.windowCalls)).resolves.toEqual(["hide"]);
    await page.close();
  });
});

describe("the capture-exclusion warning", () => {
  it.each([
    ["unsupported", "error"],
    ["degraded", "warning"],
  ])("a %s state shows the window with the banner alone until it is acknowledged", async (state, severity) => {
    const page = await openOverlay({ stealthState: state, loggedIn: true });
    const banner = page.locator("#stealth-banner");
    await banner.waitFor();
    await expect(banner.getAttribute("data-severity")).resolves.toBe(severity);
    await expect(page.locator("#overlay-stack").isHidden()).resolves.toBe(true);
    await expect.poll(() => calls(page, "show_overlay")).toHaveLength(1);
    const bannerBox = await box(page, "#stealth-banner");
    await expect.poll(() => lastRects(page)).toEqual([{ x: bannerBox.x, y: bannerBox.y, w: bannerBox.width, h: bannerBox.height }]);

    await page.click("#stealth-banner-ack");
    await expect(page.locator("#overlay-stack").isVisible()).resolves.toBe(true);
    await expect.poll(async () => contains(await lastRects(page), await box(page, "#drag-handle"))).toBe(true);
    expect(await calls(page, "show_overlay")).toHaveLength(1);
    await page.close();
  });

  it("waits for sign-in before showing anything", async () => {
    const page = await openOverlay({ stealthState: "excluded", loggedIn: false });
    await page.waitForFunction(() => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.listeners("login://complete") > 0);
    expect(await calls(page, "show_overlay")).toHaveLength(0);
    await page.evaluate(() => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.emit("login://complete", null));
    await expect.poll(() => calls(page, "show_overlay")).toHaveLength(1);
    await page.close();
  });
});
