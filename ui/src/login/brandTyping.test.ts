import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runBrandTyping } from "./brandTyping";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the brand-name animation", () => {
  it("types one letter per 160 ms, holds 2.8 s, erases one per 70 ms, rests 750 ms and starts over", async () => {
    const target = document.createElement("span");
    void runBrandTyping(target, { typeInMs: 160, typeOutMs: 70 }, () => true);
    // Full at 960 ms, erasing from 3760 ms, empty at 4180 ms, typing again at 4930 ms.
    const timeline: [number, string][] = [
      [159, ""],
      [160, "V"],
      [319, "V"],
      [320, "Ve"],
      [959, "Velor"],
      [960, "Veloro"],
      [3829, "Veloro"],
      [3830, "Velor"],
      [4110, "V"],
      [4180, ""],
      [5089, ""],
      [5090, "V"],
      [5890, "Veloro"],
    ];
    let now = 0;
    for (const [at, text] of timeline) {
      await vi.advanceTimersByTimeAsync(at - now);
      now = at;
      expect([at, target.textContent]).toEqual([at, text]);
    }
  });

  it("stops before the next letter once the flag drops", async () => {
    const target = document.createElement("span");
    let typing = true;
    const done = runBrandTyping(target, { typeInMs: 160, typeOutMs: 70 }, () => typing);
    await vi.advanceTimersByTimeAsync(320);
    typing = false;
    await vi.advanceTimersByTimeAsync(10_000);
    await done;
    expect(target.textContent).toBe("Ve");
  });
});
