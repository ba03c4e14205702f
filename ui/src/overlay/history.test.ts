import { beforeEach, describe, expect, it, vi } from "vitest";
import { History, HISTORY_KEY, LIVE_KEY, UNREADABLE_HISTORY_KEY_PREFIX } from "./history";
import { fillStorage } from "./testStorage";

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

  it.each([
    ["not JSON", "{quebrado"],
    ["not a list", JSON.stringify({ text: "antigo" })],
  ])("sets an unreadable history (%s) aside under its own key and starts a new one", (_, raw) => {
    localStorage.setItem(HISTORY_KEY, raw);
    expect(new History(localStorage, () => Date.UTC(2026, 11, 15)).saveToHistory("texto")).toBe(true);
    expect(localStorage.getItem(`${UNREADABLE_HISTORY_KEY_PREFIX}2026-12-15T00:00:00.000Z`)).toBe(raw);
    expect(stored().map((e) => e.text)).toEqual(["texto"]);
  });

  it("makes room in a full storage by dropping the oldest rounds, and says when even the new one alone does not fit", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const history = new History(localStorage);
    const round = (n: number) => `${n}`.padEnd(20_000, ".");
    for (let i = 1; i <= 3; i++) history.saveToHistory(round(i));
    const giveBack = fillStorage(localStorage);
    expect(history.saveToHistory(round(4))).toBe(true);
    expect(stored().map((e) => e.text[0])).toEqual(["2", "3", "4"]);
    expect(history.saveToHistory("x".repeat(120_000))).toBe(false);
    expect(stored().map((e) => e.text[0])).toEqual(["2", "3", "4"]);
    expect(warn).toHaveBeenCalledWith("[veloro] falha ao salvar transcrição no histórico local:", expect.anything());
    giveBack();
    warn.mockRestore();
  });

  it("keeps the live copy of an unfinished round when filing it fails, and files it once there is room", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const live = JSON.stringify({ ts: "x", text: "a".repeat(40_000) });
    localStorage.setItem(LIVE_KEY, live);
    const giveBack = fillStorage(localStorage);
    new History(localStorage).recoverLiveTranscript();
    expect(localStorage.getItem(LIVE_KEY)).toBe(live);
    giveBack();
    new History(localStorage).recoverLiveTranscript();
    expect(stored().map((e) => e.chars)).toEqual([40_000]);
    expect(localStorage.getItem(LIVE_KEY)).toBeNull();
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
