import { afterEach, describe, expect, it } from "vitest";
import { brandTypingTimings, cssTimeMs } from "./motionTokens";
import { loadDesignTokens } from "./testLoginPage";

afterEach(() => {
  document.head.replaceChildren();
  document.documentElement.removeAttribute("style");
});

describe("CSS times", () => {
  it.each([
    [".16s", 160],
    ["70ms", 70],
    [" 1.1s ", 1100],
    ["2S", 2000],
    ["0s", null],
    ["-70ms", null],
    ["70", null],
    ["rápido", null],
    ["", null],
  ])("%j is %j ms", (text, ms) => {
    expect(cssTimeMs(text)).toBe(ms);
  });
});

describe("the wordmark's timings", () => {
  it("come from the shared design tokens", () => {
    loadDesignTokens();
    expect(brandTypingTimings()).toEqual({ typeInMs: 160, typeOutMs: 70 });
  });

  it("follow a changed token in either unit", () => {
    document.documentElement.style.setProperty("--motion-brand-type-in", "0.2s");
    document.documentElement.style.setProperty("--motion-brand-type-out", "45ms");
    expect(brandTypingTimings()).toEqual({ typeInMs: 200, typeOutMs: 45 });
  });

  it.each([
    ["missing", null, null],
    ["not positive", "0s", "-1ms"],
    ["unreadable", "depressa", "70"],
  ])("fall back to 160 and 70 ms for tokens %s", (_case, typeIn, typeOut) => {
    if (typeIn !== null) document.documentElement.style.setProperty("--motion-brand-type-in", typeIn);
    if (typeOut !== null) document.documentElement.style.setProperty("--motion-brand-type-out", typeOut);
    expect(brandTypingTimings()).toEqual({ typeInMs: 160, typeOutMs: 70 });
  });
});
