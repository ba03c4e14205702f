import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Connection } from "../connection";
import { Chat } from "../copilot/chat";
import { ResponseView } from "../copilot/responseView";
import { createOverlayStore } from "../store";
import { FALLBACK_NOTE, OUTSIDE_APP_NOTE, ScreenshotNote } from "./screenshot";
import { loadOverlayPage } from "./testPage";

const HOST_NOTE = "[MOCK] Nenhuma captura de tela real foi feita. Outra frase.";

function setup(capture: (() => Promise<unknown>) | null) {
  const { panels } = loadOverlayPage();
  const el = panels.main.el;
  const reportInteractiveRects = vi.fn();
  const screenshot = new ScreenshotNote({ button: el.screenshotBtn, capture, reportInteractiveRects });
  screenshot.install();
  const markers = () => [...el.screenshotBtn.parentElement!.querySelectorAll(".screenshot-thumb")];
  return { el, screenshot, markers, reportInteractiveRects };
}

describe("the screenshot note", () => {
  let error: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    error = vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => error.mockRestore());

  it.each([
    ["the host's note", async () => ({ mock_note: HOST_NOTE }), HOST_NOTE, false],
    ["a refused command: the fallback note", async () => Promise.reject("falhou"), FALLBACK_NOTE, true],
    ["an answer without a note: the fallback note", async () => ({}), FALLBACK_NOTE, true],
    ["outside the app: the note says so", null, OUTSIDE_APP_NOTE, false],
  ])("%s", async (_, capture, note, logged) => {
    const { screenshot, el, markers } = setup(capture);
    el.screenshotBtn.click();
    await vi.waitFor(() => expect(markers()).toHaveLength(1));
    expect(error).toHaveBeenCalledTimes(logged ? 1 : 0);
    if (logged) expect(error.mock.calls[0][0]).toBe("[veloro] falha no placeholder de screenshot:");
    expect(screenshot.take()).toBe(note);
  });

  it("draws one interactive marker right after the button, which its button removes", async () => {
    const { screenshot, el, markers, reportInteractiveRects } = setup(async () => ({ mock_note: HOST_NOTE }));
    await screenshot.attach();
    await screenshot.attach();
    expect(markers()).toHaveLength(1);
    const marker = el.screenshotBtn.nextElementSibling as HTMLElement;
    expect(marker.className).toBe("screenshot-thumb");
    expect(marker.hasAttribute("data-interactive")).toBe(true);
    expect(marker.textContent).toBe("📷 captura anexada (mock)remover");
    reportInteractiveRects.mockClear();
    marker.querySelector("button")!.click();
    expect(markers()).toHaveLength(0);
    expect(reportInteractiveRects).toHaveBeenCalled();
    expect(screenshot.take()).toBeNull();
  });

  it("goes with the next question only: a question of the note alone shows as a screenshot, and the marker leaves", async () => {
    vi.useFakeTimers();
    const { screenshot, el, markers } = setup(async () => ({ mock_note: HOST_NOTE }));
    const store = createOverlayStore({ viewportW: 1920, viewportH: 1080, storage: localStorage });
    const view = new ResponseView({ store, el, reportInteractiveRects: () => {}, openCheckout: () => {}, onFollowUp: () => {} });
    const connection: Connection = { ensureAuthenticated: async () => "token", refreshCredits: async () => {} };
    const chat = new Chat({ store, client: null, stt: null, connection, view, askInput: el.askInput, takeScreenshotNote: () => screenshot.take() });
    const runChat = vi.spyOn(chat, "runChat");

    await screenshot.attach();
    await chat.askAgent();
    expect(markers()).toHaveLength(0);
    expect(el.responseBody.querySelector(".msg--you .msg-body")?.textContent).toBe("[captura de tela]");
    expect(runChat.mock.calls[0][0]).toEqual([{ role: "user", content: `\n\n[Captura de tela anexada: ${HOST_NOTE}]` }]);

    // Consumed: the next empty question sends nothing.
    await chat.askAgent();
    expect(runChat).toHaveBeenCalledOnce();
    vi.useRealTimers();
  });
});
