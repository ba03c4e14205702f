import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NoCreditsError, UnexpectedGatewayError } from "../gateway";
import { SttStartCancelledError, SttTokenError, type SttBridge } from "../stt";
import type { Connection } from "./connection";
import { History, HISTORY_KEY, LIVE_KEY } from "./history";
import { Notices } from "./notices";
import { RefreshTick } from "./refreshTick";
import { LIVE_SAVE_MS, Rounds, tooShortMessage } from "./rounds";
import { SPEAKING_REFRESH_MS } from "./speaking";
import { fillStorage } from "./testStorage";
import { createOverlayStore, overlayState } from "./store";

// The round's own logic with a transcription controller that only records
// what it was asked and returns the transcript the test gives it. The whole
// road with the real controller runs in the host's end-to-end test.
function controller(transcript = "", startFailure?: unknown) {
  const calls: string[] = [];
  const stt = {
    start: vi.fn(async () => {
      calls.push("start");
      if (startFailure) throw startFailure;
    }),
    stop: vi.fn(async () => void calls.push("stop")),
    rollingTranscript: () => transcript,
    clearRollingTranscript: () => void calls.push("clear"),
  } as unknown as SttBridge;
  return { stt, calls };
}

function setup(transcript = "", startFailure?: unknown) {
  document.body.innerHTML = `
    <span id="timer"></span><button id="toggle"></button><button id="settings"></button>
    <div id="notices" hidden></div><div id="transcript"><p>antes</p></div><div id="response"></div>
    <div id="chips"></div><button id="open-whats"></button><input id="midia" type="checkbox" checked />`;
  const byId = (id: string) => document.getElementById(id)!;
  const store = createOverlayStore({ viewportW: 1920, viewportH: 1080, storage: localStorage });
  const connection: Connection = { ensureAuthenticated: async () => "token", refreshCredits: vi.fn(async () => {}) };
  const notices = new Notices(
    {
      transcriptBody: byId("transcript"),
      panelNotices: byId("notices"),
      sessionToggle: byId("toggle"),
      settingsToggle: byId("settings"),
      reportInteractiveRects: () => {},
    },
    localStorage,
  );
  const { stt, calls } = controller(transcript, startFailure);
  const endActions = vi.fn();
  const rounds = new Rounds({
    store,
    stt,
    connection,
    notices,
    history: new History(localStorage),
    timer: byId("timer"),
    refreshTick: new RefreshTick(SPEAKING_REFRESH_MS),
    transcriptBody: byId("transcript"),
    responseBody: byId("response"),
    chipsRow: byId("chips"),
    chipOpenWhats: byId("open-whats"),
    mediaAudio: byId("midia") as HTMLInputElement,
  });
  rounds.listen({ showEndActions: endActions });
  return { store, rounds, stt, calls, endActions, byId };
}

describe("a recording round", () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers({ now: Date.UTC(2026, 11, 15, 10, 0, 0) });
  });
  afterEach(() => vi.useRealTimers());

  it("keeps its timer across a pause: five minutes recorded, fifteen paused, five shown on resume", async () => {
    const { rounds, byId, store, stt } = setup();
    await rounds.startRound();
    expect(stt.start).toHaveBeenCalledWith({ sources: undefined, perfil: "midia" });
    // The new second shows at the page's next refresh tick.
    await vi.advanceTimersByTimeAsync(5 * 60_000 - 1);
    expect(byId("timer").textContent).toBe("00:04:59");
    await vi.advanceTimersByTimeAsync(SPEAKING_REFRESH_MS);
    expect(byId("timer").textContent).toBe("00:05:00");
    await rounds.pauseRound();
    await vi.advanceTimersByTimeAsync(15 * 60_000);
    expect(byId("timer").textContent).toBe("00:05:00");
    await rounds.resumeRound();
    expect(byId("timer").textContent).toBe("00:05:00");
    await vi.advanceTimersByTimeAsync(61_000);
    expect(byId("timer").textContent).toBe("00:06:01");
    expect(overlayState(store).session.mode).toBe("record");
    await rounds.endRound();
    expect(byId("timer").textContent).toBe("00:00:00");
    expect(overlayState(store).session).toEqual({ mode: "idle", startedAtMs: null });
  });

  it("clears the panels and shows the onboarding only on the first round", async () => {
    const { rounds, byId } = setup();
    await rounds.startRound();
    expect(byId("transcript").childElementCount).toBe(0);
    expect(byId("notices").querySelector("[data-mic-aviso]")).not.toBeNull();
    expect(byId("toggle").classList.contains("attention-pulse")).toBe(true);
    await rounds.endRound();
    expect(byId("notices").hidden).toBe(true);
    await rounds.startRound();
    expect(byId("notices").childElementCount).toBe(0);
  });

  it.each([
    ["119 characters", "a".repeat(119), "a".repeat(60) + "…"],
    ["200 characters in 14 words", Array.from({ length: 14 }, () => "x".repeat(13)).join(" ") + "y".repeat(4), null],
  ])("too little to summarise (%s) is quoted and not saved", async (_, text, preview) => {
    const { rounds, byId, endActions } = setup(text);
    await rounds.startRound();
    await rounds.endRound();
    const shown = byId("response").textContent!;
    expect(shown).toMatch(/^Não captei conversa suficiente pra resumir — só ouvi: “/);
    if (preview) expect(shown).toContain(`“${preview}”`);
    expect(localStorage.getItem(HISTORY_KEY)).toBeNull();
    expect(endActions).not.toHaveBeenCalled();
  });

  it("saves a long round whole and hands its last 12000 characters on, marked as cut", async () => {
    const text = "palavra ".repeat(3750).trim();
    const { rounds, endActions } = setup(`  ${text}  `);
    await rounds.startRound();
    await rounds.endRound();
    expect(JSON.parse(localStorage.getItem(HISTORY_KEY)!)[0].text).toBe(text);
    expect(endActions).toHaveBeenCalledWith(text.slice(-12000), true, true);
    expect(localStorage.getItem(LIVE_KEY)).toBeNull();
  });

  it("a round the full storage cannot file says so, keeps its live copy, and is filed at the next start", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const text = "palavra ".repeat(20_000).trim();
    const { rounds, endActions } = setup(text);
    await rounds.startRound();
    await vi.advanceTimersByTimeAsync(LIVE_SAVE_MS);
    const giveBack = fillStorage(localStorage);
    await rounds.endRound();
    expect(endActions).toHaveBeenCalledWith(text.slice(-12000), true, false);
    expect(JSON.parse(localStorage.getItem(LIVE_KEY)!).text).toBe(text);
    expect(localStorage.getItem(HISTORY_KEY)).toBeNull();
    giveBack();
    await rounds.startRound();
    expect(JSON.parse(localStorage.getItem(HISTORY_KEY)!).map((e: { text: string }) => e.text)).toEqual([text]);
    warn.mockRestore();
  });

  it.each([
    ["out of credits", new SttTokenError(new NoCreditsError("sem créditos", { motivo: "trial_esgotado" })), "Seu teste grátis de transcrição acabou."],
    ["an unavailable service", new SttTokenError(new UnexpectedGatewayError("fora", 503)), "Transcrição temporariamente indisponível"],
    ["a start cancelled by a pause", new SttStartCancelledError(), null],
    ["any other failure", new Error("rede"), null],
  ])("a start failing with %s leaves the round recording, with the notice it calls for", async (_, failure, notice) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { rounds, store, byId } = setup("", failure);
    await rounds.startRound();
    expect(overlayState(store).session.mode).toBe("record");
    const cut = byId("transcript").querySelector("[data-stt-corte]");
    if (notice) expect(cut?.textContent).toContain(notice);
    else expect(cut).toBeNull();
    expect(error).toHaveBeenCalledTimes(failure instanceof SttStartCancelledError ? 0 : 1);
    error.mockRestore();
  });
});

describe("tooShortMessage", () => {
  it("lets through 120 characters in 15 words", () => {
    expect(tooShortMessage(Array.from({ length: 15 }, () => "abcdefg").join(" ") + "h")).toBeNull();
  });
});
