import { beforeEach, describe, expect, it, vi } from "vitest";
import { History, HISTORY_KEY, LIVE_KEY } from "./history";

const stored = () => JSON.parse(localStorage.getItem(HISTORY_KEY) ?? "[]") as { text: string; chars: number; ts: string; id: string }[];

describe("the local history", () => {
  beforeEach(() => localStorage.clear());

  it("keeps the 50 newest rounds, whole, with their length and time", () => {
    const history = new History(localStorage, () => Date.UTC(2026, 11, 15, 10, 0, 0, 123));
    const long = "palavra ".repeat(3750).trim();
    for (let i = 1; i <= 50; i++) history.saveToHistory(`rodada ${i}`);
    history.saveToHistory(long);
    const entries = stored();
    expect(entries).toHaveLength(50);
    expect(entries[0].text).toBe("rodada 2");
    expect(entries.at(-1)).toMatchObject({ text: long, chars: long.length, ts: "2026-12-15T10:00:00.123Z" });
    expect(new Set(entries.map((e) => e.id)).size).toBe(50);
  });

  it("leaves an unreadable history as it was and says so", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem(HISTORY_KEY, "{quebrado");
    new History(localStorage).saveToHistory("texto");
    expect(localStorage.getItem(HISTORY_KEY)).toBe("{quebrado");
    expect(warn).toHaveBeenCalledWith("[veloro] falha ao salvar transcrição no histórico local:", expect.anything());
    warn.mockRestore();
  });

  it.each([
    ["39 characters are dropped", JSON.stringify({ ts: "x", text: `  ${"a".repeat(39)}  ` }), 0],
    ["40 characters are filed", JSON.stringify({ ts: "x", text: "a".repeat(40) }), 1],
    ["a malformed record is dropped", "{não é json", 0],
    ["a record without text is dropped", JSON.stringify({ ts: "x" }), 0],
  ])("an unfinished round left at load: %s, and the live copy goes", (_, live, filed) => {
    localStorage.setItem(LIVE_KEY, live);
    new History(localStorage).recoverLiveTranscript();
    expect(stored()).toHaveLength(filed);
    expect(localStorage.getItem(LIVE_KEY)).toBeNull();
  });

  it("saves the live copy trimmed, and nothing for an empty transcript", () => {
    const history = new History(localStorage, () => 0);
    history.saveLiveTranscript("   ");
    expect(localStorage.getItem(LIVE_KEY)).toBeNull();
    history.saveLiveTranscript("  eles: oi \n");
    expect(JSON.parse(localStorage.getItem(LIVE_KEY)!)).toEqual({ ts: "1970-01-01T00:00:00.000Z", text: "eles: oi" });
  });
});
