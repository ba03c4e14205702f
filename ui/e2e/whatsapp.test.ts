import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { results, type Testbed } from "../../tools/testbed/src/index.js";
import { loadSettings } from "../settings";
import { openOverlayInChromium, ORIGIN, type OverlayInChromium } from "./browser";
import type { FakeHost } from "./fakeShell";
import { FRAME_SAMPLES } from "./recording";

const FIRST = "oi, você consegue me mandar o orçamento até sexta";
const SECOND = "e confirma o horário da reunião de amanhã";
let overlay: OverlayInChromium;
let gateway: Testbed;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  overlay = await openOverlayInChromium({ speech: { text: "Oi, você consegue me mandar o orçamento até sexta?", padBeforeSec: 0.3, padAfterSec: 0.5 } });
  ({ gateway, context, page } = overlay);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: ORIGIN });
});

afterAll(() => overlay?.close());

const host = <T>(read: string) => page.evaluate((expr) => new Function("h", `return ${expr}`)((window as unknown as { __fakeHost: FakeHost }).__fakeHost), read) as Promise<T>;

describe("the WhatsApp agent", () => {
  it("listens to the computer only, answers with one copy chip per reply, and abrir Whats opens the web client with the first", async () => {
    gateway.speech.useScript([
      { afterAudio: 10, send: results({ transcript: FIRST, isFinal: true, confidence: 0.95 }) },
      { afterAudio: 20, send: results({ transcript: SECOND, isFinal: true, start: 3, confidence: 0.95 }) },
    ]);
    const connection = gateway.speech.nextConnection(0);
    await page.click("#chip-whatsapp");
    await expect(page.locator("#chip-whatsapp").textContent()).resolves.toBe("■ encerrar e responder");
    await expect(page.locator("#response-body").textContent()).resolves.toMatch(/^🎧 agente WhatsApp ouvindo/);
    await connection;
    expect(gateway.speech.connections).toHaveLength(1);

    await page.evaluate((frames) => (window as unknown as { __fakeHost: FakeHost }).__fakeHost.play("system", 1, frames), FRAME_SAMPLES);
    await page.locator("#transcript-body p.transcript-line--final", { hasText: SECOND }).waitFor();

    await page.click("#chip-whatsapp");
    const chips = page.locator("#response-body .reply-chips .chip");
    await chips.nth(1).waitFor({ timeout: 20_000 });
    await expect(chips.allTextContents()).resolves.toEqual(["⧉ copiar resposta 1", "⧉ copiar resposta 2"]);
    const shown = (await page.locator("#response-body .msg--agente .msg-body").textContent()) ?? "";
    expect(shown).not.toMatch(/<\/?resposta/);
    await expect(page.locator("#chip-whatsapp").textContent()).resolves.toBe("agente WhatsApp");

    await chips.nth(1).click();
    // The chip says so once the clipboard has taken the text.
    await expect.poll(() => chips.nth(1).textContent()).toBe("copiada ✓ é só colar");
    await expect(page.evaluate(() => navigator.clipboard.readText())).resolves.toContain("e confirma o horário");

    await page.click("#chip-open-whats");
    const opened = () => host<{ command: string; args: { url: string } }[]>("h.commands.filter((c) => c.command === 'open_external')");
    await expect.poll(async () => (await opened()).map((c) => c.args.url)).toEqual([loadSettings().whatsappWebUrl]);
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toContain("oi, você consegue");
    // What the agent heard is filed like any round, marked as the agent's.
    const filed = JSON.parse((await page.evaluate(() => localStorage.getItem("veloro.history"))) ?? "[]") as { text: string; origem?: string }[];
    expect(filed.map((e) => e.origem)).toEqual(["whatsapp"]);
    expect(filed[0].text).toContain("oi, você consegue me mandar o orçamento até sexta");
  });
});
