import { describe, expect, it } from "vitest";
import { TranscriptEvent } from "./transcriptEvent";

describe("TranscriptEvent", () => {
  const partial = TranscriptEvent.partial("olá", "mic", 0.7, 100, 900, "pt");

  it("promotes a partial keeping its source, start and language", () => {
    const final = partial.asFinal("olá pessoal", 0.9, 1500);
    expect(final.toData()).toEqual({ text: "olá pessoal", isFinal: true, source: "mic", confidence: 0.9, startMs: 100, endMs: 1500, lang: "pt" });
    expect([final.isFinalized(), partial.isPartial(), partial.isFinal]).toEqual([true, true, false]);
  });

  it("cannot be changed after construction", () => {
    const data = { text: "a", isFinal: true, source: "system" as const, confidence: 1, startMs: 0, endMs: 1 };
    const event = TranscriptEvent.fromData(data);
    data.text = "b";
    expect(event.text).toBe("a");
    expect(Object.isFrozen(event.toData())).toBe(true);
    expect(() => Object.assign(event.toData(), { text: "c" })).toThrow(TypeError);
  });

  it.each([
    ["confidence just below the threshold is low", TranscriptEvent.final("x", "mic", 0.59, 0, 1).hasLowConfidence(0.6), true],
    ["confidence at the threshold is not low", TranscriptEvent.final("x", "mic", 0.6, 0, 1).hasLowConfidence(0.6), false],
    ["blanks only are empty", TranscriptEvent.final(" \t\n", "mic", 1, 0, 1).isEmpty(), true],
    ["text is not empty", partial.isEmpty(), false],
    ["it tells its source", partial.isFrom("mic") && !partial.isFrom("system"), true],
    ["it tells its language", partial.isInLanguage("pt") && !partial.isInLanguage("en"), true],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });

  it.each([
    [100, 900, 800],
    [900, 100, 0],
  ])("from %i to %i lasts %i ms", (start, end, duration) => {
    expect(TranscriptEvent.final("x", "system", 1, start, end).durationMs()).toBe(duration);
  });
});
