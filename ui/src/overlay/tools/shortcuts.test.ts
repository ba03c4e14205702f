import { describe, expect, it, vi } from "vitest";
import type { ShortcutEvent } from "../../shell";
import type { SttBridge } from "../../stt";
import type { Connection } from "../connection";
import { Chat } from "../copilot/chat";
import type { ResponseView } from "../copilot/responseView";
import { createOverlayStore, sessionPaused, sessionStarted, type OverlayStore } from "../store";
import { ASK_SHORTCUT, HIDE_SHORTCUT, registerOverlayShortcuts } from "./shortcuts";

function registry(refused: string[] = []) {
  const handlers = new Map<string, (event: ShortcutEvent) => void>();
  const register = vi.fn(async (accelerator: string, handler: (event: ShortcutEvent) => void) => {
    if (refused.includes(accelerator)) throw `${accelerator} já está registrado por outra janela`;
    handlers.set(accelerator, handler);
  });
  return { handlers, register };
}

describe("the global shortcuts", () => {
  it("act on the press only, each on its own action", async () => {
    const { handlers, register } = registry();
    const actions = { askAboutTranscript: vi.fn(), toggleHidden: vi.fn() };
    await registerOverlayShortcuts(actions, register);
    expect([...handlers.keys()]).toEqual(["CommandOrControl+Space", "CommandOrControl+H"]);
    handlers.get(ASK_SHORTCUT)!({ state: "Pressed" });
    handlers.get(ASK_SHORTCUT)!({ state: "Released" });
    handlers.get(HIDE_SHORTCUT)!({ state: "Released" });
    handlers.get(HIDE_SHORTCUT)!({ state: "Pressed" });
    handlers.get(HIDE_SHORTCUT)!({ state: "Pressed" });
    expect(actions.askAboutTranscript).toHaveBeenCalledOnce();
    expect(actions.toggleHidden).toHaveBeenCalledTimes(2);
  });

  it("warn about one that cannot be registered and still register the other", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { handlers, register } = registry([ASK_SHORTCUT]);
    await registerOverlayShortcuts({ askAboutTranscript: () => {}, toggleHidden: () => {} }, register);
    expect(warn).toHaveBeenCalledWith("[veloro] falha ao registrar atalho CommandOrControl+Space:", `${ASK_SHORTCUT} já está registrado por outra janela`);
    expect([...handlers.keys()]).toEqual([HIDE_SHORTCUT]);
    warn.mockRestore();
  });
});

describe("asking about the transcript from the shortcut", () => {
  const setup = (transcript: string, streaming = false) => {
    const store = createOverlayStore({ viewportW: 1920, viewportH: 1080, storage: localStorage });
    const view = { streaming, beginResponse: vi.fn() } as unknown as ResponseView;
    const stt = { rollingTranscript: () => transcript } as unknown as SttBridge;
    const connection: Connection = { ensureAuthenticated: async () => "token", refreshCredits: async () => {} };
    const chat = new Chat({ store, client: null, stt, connection, view, askInput: document.createElement("input") });
    const runChat = vi.spyOn(chat, "runChat").mockResolvedValue();
    return { store, view, chat, runChat };
  };
  const modes: Record<string, (store: OverlayStore) => void> = {
    idle: () => {},
    record: (store) => store.dispatch(sessionStarted({ startedAtMs: 1 })),
    paused: (store) => {
      store.dispatch(sessionStarted({ startedAtMs: 1 }));
      store.dispatch(sessionPaused());
    },
  };

  it.each([
    ["idle", "eles: preço?", false, false],
    ["paused", "eles: preço?", false, false],
    ["record", "  \n ", false, false],
    ["record", "eles: preço?", true, false],
    ["record", "eles: preço?", false, true],
  ])("while %s with transcript %j and an answer streaming: %s, asks: %s", async (mode, transcript, streaming, asks) => {
    const { store, view, chat, runChat } = setup(transcript, streaming);
    modes[mode](store);
    await chat.askAboutTranscript();
    expect(view.beginResponse).toHaveBeenCalledTimes(asks ? 1 : 0);
    expect(runChat.mock.calls).toEqual(asks ? [[[{ role: "user", content: `Transcrição da conversa até agora:\n\n${transcript}` }], "record"]] : []);
  });
});
