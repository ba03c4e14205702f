import { describe, expect, it } from "vitest";
import { TrialWarnings } from "./trialNotice";

const trial = (segundosRestantes: number, segundosTotais = 3600) => ({ estado: "disponivel", segundosRestantes, segundosTotais });

describe("trial warnings", () => {
  it("warns at 20 % then at 5 %, each once until the page reloads", () => {
    const warnings = new TrialWarnings();
    expect(warnings.due(trial(0.5 * 3600))).toBeNull();
    expect(warnings.due(trial(0.18 * 3600))).toEqual({ threshold: 20, minutes: 10 });
    expect(warnings.due(trial(0.15 * 3600))).toBeNull();
    expect(warnings.due(trial(0.04 * 3600))).toEqual({ threshold: 5, minutes: 2 });
    expect(warnings.due(trial(0.03 * 3600))).toBeNull();
  });

  it.each([
    ["a first look at or below 5 % warns only for 5", [trial(100), trial(90)], [5, null]],
    ["30 s left shows one minute", [trial(30)], [5]],
    ["no total or nothing left warns of nothing", [trial(10, 0), trial(0)], [null, null]],
  ])("%s", (_, checks, thresholds) => {
    const warnings = new TrialWarnings();
    expect(checks.map((c) => warnings.due(c)?.threshold ?? null)).toEqual(thresholds);
  });

  it("shows a minute even with seconds left", () => {
    expect(new TrialWarnings().due(trial(30))?.minutes).toBe(1);
  });
});
