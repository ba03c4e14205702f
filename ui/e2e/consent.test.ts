import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openOverlayInChromium, ORIGIN, saveScreenshot, type OverlayInChromium } from "./browser";

// Consent mode on the built overlay page in Chromium: the participants learn
// of it from a notice the user pastes in the meeting's chat.
let overlay: OverlayInChromium;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  overlay = await openOverlayInChromium();
  ({ context, page } = overlay);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: ORIGIN });
});
afterAll(() => overlay?.close());

describe("consent mode", () => {
  it("copies a notice for the meeting's chat and says to paste it; the toast claims nothing else", async () => {
    await page.click("#settings-toggle");
    await page.check("#toggle-compliance");
    const toast = page.locator("#consent-toast:not([hidden])");
    await toast.waitFor();
    await expect.poll(() => page.locator("#consent-toast-copy").textContent()).toBe("aviso copiado — cole no chat da reunião");
    await expect(page.evaluate(() => navigator.clipboard.readText())).resolves.toBe(
      "Aviso: estou usando um assistente de IA que transcreve esta reunião para me ajudar. Se alguém preferir que eu não use, é só me dizer.",
    );
    await expect(page.locator("#consent-toast-text").textContent()).resolves.toMatch(/^Modo transparente: apoio de IA ativo nesta reunião\./);
    await saveScreenshot(page, "consentimento.png");
    await page.uncheck("#toggle-compliance");
    await expect(page.locator("#consent-toast").isHidden()).resolves.toBe(true);
  });
});
