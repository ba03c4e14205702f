import { describe, expect, it } from "vitest";
import { budgetText, parseLiveMessage, transcriptLine } from "./messages";

describe("live socket frames", () => {
  it.each([
    ['{"t":"welcome"}', { t: "welcome" }],
    ['{"t":"outro","x":1}', { t: "outro", x: 1 }],
    ["não é JSON", null],
    ['{"sem":"tipo"}', null],
    ['{"t":7}', null],
    ['["t","welcome"]', null],
    ["null", null],
    ['"welcome"', null],
  ])("%s reads as %j", (frame, message) => {
    expect(parseLiveMessage(frame)).toEqual(message);
  });

  it("ignores binary frames", () => {
    expect(parseLiveMessage(new ArrayBuffer(4))).toBeNull();
  });
});

describe("the budget line", () => {
  it.each([
    [{ segundosRestantes: 150, fontesAtivas: 1, creditosCarteira: 3 }, "⏳ ~2 min (1 fonte(s)) · carteira 3 créd"],
    [{ segundosRestantes: 59, fontesAtivas: 2, creditosCarteira: 0 }, "⏳ ~0 min (2 fonte(s)) · carteira 0 créd"],
    [{ fontesAtivas: 0, creditosCarteira: 5 }, "⏳ ~0 min (0 fonte(s)) · carteira 5 créd"],
    [{ segundosRestantes: 600 }, "⏳ ~10 min (? fonte(s)) · carteira ? créd"],
  ])("for %j reads %j", (fields, text) => {
    expect(budgetText({ t: "budget", ...fields })).toBe(text);
  });
});

describe("a transcript line", () => {
  it.each([
    [{ isFinal: true, text: "bom dia" }, { text: "bom dia", final: true }],
    [{ isFinal: false, text: "bom" }, { text: "… bom", final: false }],
    [{ text: "sem isFinal" }, { text: "… sem isFinal", final: false }],
    [{ isFinal: "true", text: "texto" }, { text: "… texto", final: false }],
    [{ isFinal: true }, { text: "", final: true }],
  ])("from %j is %j", (fields, line) => {
    expect(transcriptLine({ t: "transcript", ...fields })).toEqual(line);
  });
});
