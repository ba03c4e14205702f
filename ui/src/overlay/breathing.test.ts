import { describe, expect, it } from "vitest";
import { BREATH_HALF_PERIOD_MS, CARET_PERIOD_MS, MOTION_STEP_MS, PULSE_PERIOD_MS, breathAt, caretAt, pulseAt, stepMotion } from "./breathing";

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

  it.each([
    [0, 1],
    [CARET_PERIOD_MS * 0.55, 1],
    [CARET_PERIOD_MS * 0.57, 0],
    [CARET_PERIOD_MS * 0.99, 0],
    [CARET_PERIOD_MS, 1],
  ])("the caret at %d ms shows %d", (ms, value) => {
    expect(caretAt(ms)).toBe(value);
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
    const at = 5 * MOTION_STEP_MS;
    stepMotion(document, at);
    const prop = (selector: string, name: string) => (document.querySelector(selector) as HTMLElement).style.getPropertyValue(name);
    expect(prop("#logo-dot-1", "--breath")).toBe(breathAt(at).toFixed(2));
    expect(prop("#logo-dot-2", "--breath")).toBe(breathAt(at, 300).toFixed(2));
    expect(prop(".live-dot", "--breath")).toBe(breathAt(at).toFixed(2));
    expect(prop("#idle-dot", "--breath")).toBe("");
    expect(prop(".attention-pulse", "--pulse")).toBe(pulseAt(at).toFixed(2));
  });

  it("holds the dots and the glow through a motion step, so that only every other tick repaints them", () => {
    document.body.innerHTML = `
      <button class="session-toggle session-toggle--recording attention-pulse">
        <span id="logo-dot-1" class="pill-logo__dot"></span><span id="logo-dot-2" class="pill-logo__dot"></span>
      </button>`;
    const observer = new MutationObserver(() => undefined);
    observer.observe(document.body, { attributes: true, subtree: true });
    const writesAt = (ms: number) => {
      stepMotion(document, ms);
      return observer.takeRecords().length;
    };
    writesAt(400);
    // Ticks 110 ms apart, from inside one step to the next.
    expect([writesAt(444), writesAt(554), writesAt(664), writesAt(774)].map((n) => n > 0)).toEqual([true, false, true, false]);
    observer.disconnect();
  });
});

describe("stepMotion's carets", () => {
  it("blink after the last partial transcript line and the streaming answers only, written when they change", () => {
    document.body.innerHTML = `
      <div id="transcript-body">
        <p class="transcript-line transcript-line--partial" id="earlier"></p>
        <p class="transcript-line transcript-line--partial" id="last"></p>
      </div>
      <div id="response-body" class="cursor-blink"></div>
      <div class="msg-body cursor-blink" id="msg"></div>
      <div class="msg-body" id="done"></div>`;
    const caret = (id: string) => (document.getElementById(id) as HTMLElement).style.getPropertyValue("--caret");
    stepMotion(document, CARET_PERIOD_MS * 0.7);
    expect(["last", "response-body", "msg"].map(caret)).toEqual(["0", "0", "0"]);
    expect(["earlier", "done"].map(caret)).toEqual(["", ""]);

    const writes: MutationRecord[] = [];
    const observer = new MutationObserver((records) => writes.push(...records));
    observer.observe(document.body, { attributes: true, subtree: true });
    stepMotion(document, CARET_PERIOD_MS * 0.8);
    expect(observer.takeRecords()).toEqual([]);
    stepMotion(document, CARET_PERIOD_MS * 1.1);
    expect(observer.takeRecords().length).toBeGreaterThan(0);
    expect(caret("last")).toBe("1");
    observer.disconnect();
  });
});
