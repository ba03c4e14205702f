import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openOverlayInChromium, type OverlayInChromium } from "./browser";

// The panel's areas with a long answer and its follow-ups on screen, in
// Chromium against our gateway: whatever the panel's height, the
// areas stack without running into each other, and a taller panel gives the
// answer more room.
const LONG_ANSWER = Array.from({ length: 600 }, (_, i) => `palavra${i}`).join(" ");
let overlay: OverlayInChromium;

beforeAll(async () => {
  overlay = await openOverlayInChromium({ gateway: { language: { answer: LONG_ANSWER, wordsPerChunk: Infinity } } });
});

afterAll(async () => {
  await overlay?.close();
});

interface Edges {
  top: number;
  bottom: number;
}

async function edges(page: Page, selector: string): Promise<Edges> {
  const b = await page.locator(selector).boundingBox();
  if (!b) throw new Error(`${selector} não está visível`);
  return { top: b.y, bottom: b.y + b.height };
}

async function askAtHeight(altura: number): Promise<Page> {
  const page = overlay.page;
  await page.evaluate((h) => {
    const prefs = JSON.parse(localStorage.getItem("veloro_overlay_prefs") ?? "{}");
    localStorage.setItem("veloro_overlay_prefs", JSON.stringify({ ...prefs, altura: h }));
  }, altura);
  await page.reload();
  await page.fill("#ask-input", "Quais são os prazos de suporte?");
  await page.press("#ask-input", "Enter");
  await page.locator("#main-panel #chips-row [data-followup]").first().waitFor();
  return page;
}

describe("the panel's areas with a long answer", () => {
  for (const altura of [380, 640]) {
    it(`stack without overlapping in a body ${altura} px tall`, async () => {
      const page = await askAtHeight(altura);
      const order = ["#panel-transcricao", "#panel-agente", "#panel-entrega", "#main-panel .panel-footer"];
      const boxes = await Promise.all(order.map((selector) => edges(page, selector)));
      for (let i = 1; i < boxes.length; i++) expect(boxes[i].top, order[i]).toBeGreaterThanOrEqual(boxes[i - 1].bottom);
      const ask = await edges(page, "#main-panel .ask-row");
      const agent = await edges(page, "#panel-agente");
      expect(ask.bottom).toBeLessThanOrEqual(agent.bottom);
    });
  }

  it("gives the answer more room in a taller panel", async () => {
    const height = async (altura: number) => {
      const page = await askAtHeight(altura);
      const answer = await edges(page, "#response-body");
      return answer.bottom - answer.top;
    };
    const short = await height(380);
    expect(await height(640)).toBeGreaterThan(short + 100);
  });
});
