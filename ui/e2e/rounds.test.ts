import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openOverlayInChromium, type OverlayInChromium } from "./browser";
import type { FakeHost } from "./fakeShell";

// A round whose free trial runs out, and the purchase that lets it go on:
// the built overlay page in Chromium against our gateway, whose
// payment page opens as the checkout window.
let overlay: OverlayInChromium;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  overlay = await openOverlayInChromium({ gateway: { trialSeconds: 2, heartbeatSec: 1, initialCredits: 0 } });
  ({ context, page } = overlay);
});

afterAll(() => overlay?.close());

const commands = () => page.evaluate(() => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.commands.map((c) => c.command));

const box = async (selector: string) => {
  const found = await page.locator(selector).boundingBox();
  if (!found) throw new Error(`${selector} não está na página`);
  return found;
};

// The first round's onboarding notice takes much of the panel: the areas keep
// their room and stay apart, the body scrolls, and the ask row stays inside
// the agent's area.
async function expectAreasApartWithTheNotice(): Promise<void> {
  await page.locator("#panel-notices:not([hidden])").waitFor();
  const [agent, delivery] = [await box("#panel-agente"), await box("#panel-entrega")];
  expect(agent.y + agent.height).toBeLessThanOrEqual(delivery.y);
  const ask = await box("#panel-agente .ask-row");
  expect(ask.y + ask.height).toBeLessThanOrEqual(agent.y + agent.height);
  const body = page.locator("#panel-body");
  await expect(body.evaluate((e) => e.scrollHeight > e.clientHeight)).resolves.toBe(true);
}

describe("credits running out during a round", () => {
  it("cuts the round's transcription with the checkout link, and a purchase on the payment page is noticed", async () => {
    await expect.poll(() => page.locator("#pill-credits").textContent()).toBe("teste grátis: 0 min");
    await page.click("#session-toggle");
    await expect.poll(() => commands()).toContain("start_capture");
    await expectAreasApartWithTheNotice();

    // The heartbeats use up the two seconds of trial and the gateway cuts.
    const cut = page.locator("#transcript-body [data-stt-corte]");
    await cut.waitFor({ timeout: 20_000 });
    await expect(cut.textContent()).resolves.toContain("Seu teste grátis de transcrição acabou.");
    await expect(page.locator("#session-toggle").getAttribute("class")).resolves.toContain("session-toggle--recording");

    const paymentPage = context.waitForEvent("page");
    await cut.locator('[data-action="checkout"]').click();
    const payment = await paymentPage;
    await payment.waitForLoadState();
    await payment.click("#pagar");

    const added = page.locator("#transcript-body [data-checkout-aviso]", { hasText: "Créditos adicionados 🎉" });
    await added.waitFor({ timeout: 15_000 });
    await expect(page.locator("#transcript-body [data-stt-corte]").count()).resolves.toBe(0);
    await expect.poll(() => commands()).toContain("close_checkout_window");
    await expect.poll(() => payment.isClosed()).toBe(true);
    await expect.poll(() => page.locator("#pill-credits").textContent()).toMatch(/^créditos \d+$/);

    await page.click("#session-end");
    await expect(page.locator("#session-timer").textContent()).resolves.toBe("00:00:00");
  });
});
