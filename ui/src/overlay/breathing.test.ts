import { describe, expect, it } from "vitest";
import { BREATH_HALF_PERIOD_MS, PULSE_PERIOD_MS, breathAt, pulseAt, stepMotion } from "./breathing";

describe("breathing and pulsing curves", () => {
  it.each([
    ["at rest", 0, 0],
    ["half way down", BREATH_HALF_PERIOD_MS / 2, 0.5],
    ["at its dimmest", BREATH_HALF_PERIOD_MS, 1],
    ["half way back", BREATH_HALF_PERIOD_MS * 1.5, 0.5],
    ["at rest again", BREATH_HALF_PERIOD_MS * 2, 0],
    ["before its start, as one cycle earlier", -BREATH_HALF_PERIOD_MS, 1],
  ])("a dot %s", (_what, ms, value) => {
    expect(breathAt(ms)).toBeCloseTo(value, 6);
  });

  it("eases: slow at both ends, fastest in the middle", () => {
    const step = BREATH_HALF_PERIOD_MS / 10;
    const early = breathAt(step) - breathAt(0);
    const middle = breathAt(BREATH_HALF_PERIOD_MS / 2 + step / 2) - breathAt(BREATH_HALF_PERIOD_MS / 2 - step / 2);
    expect(middle).toBeGreaterThan(5 * early);
  });

  it("the delayed dot follows the same curve later", () => {
    expect(breathAt(1000, 300)).toBeCloseTo(breathAt(700), 6);
  });

  it.each([
    [0, 0],
    [PULSE_PERIOD_MS / 2, 1],
    [PULSE_PERIOD_MS, 0],
    [PULSE_PERIOD_MS * 1.25, 0.5],
  ])("the glow at %d ms is %d", (ms, value) => {
    expect(pulseAt(ms)).toBeCloseTo(value, 6);
  });
});

describe("stepMotion", () => {
  it("moves the recording logo's dots, the live dots and the pulsing controls, and nothing else", () => {
    document.body.innerHTML = `
      <button class="session-toggle session-toggle--recording attention-pulse">
        <span id="logo-dot-1" class="pill-logo__dot"></span><span id="logo-dot-2" class="pill-logo__dot"></span>
      </button>
      <button class="session-toggle"><span id="idle-dot" class="pill-logo__dot"></span></button>
      <span class="live-dot"></span>`;
    stepMotion(document, BREATH_HALF_PERIOD_MS);
    const prop = (selector: string, name: string) => (document.querySelector(selector) as HTMLElement).style.getPropertyValue(name);
    expect(prop("#logo-dot-1", "--breath")).toBe("1.00");
    expect(prop("#logo-dot-2", "--breath")).toBe(breathAt(BREATH_HALF_PERIOD_MS, 300).toFixed(2));
    expect(prop(".live-dot", "--breath")).toBe("1.00");
    expect(prop("#idle-dot", "--breath")).toBe("");
    expect(prop(".attention-pulse", "--pulse")).toBe(pulseAt(BREATH_HALF_PERIOD_MS).toFixed(2));
  });
});
