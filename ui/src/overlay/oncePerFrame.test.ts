import { describe, expect, it, vi } from "vitest";
import { oncePerFrame } from "./oncePerFrame";

describe("oncePerFrame", () => {
  it("runs once per frame however often it is asked, and again in a later frame", () => {
    const frames: (() => void)[] = [];
    const run = vi.fn();
    const measure = oncePerFrame(run, (callback) => frames.push(callback));
    measure();
    measure();
    measure();
    expect([run.mock.calls.length, frames.length]).toEqual([0, 1]);
    frames.shift()!();
    expect(run).toHaveBeenCalledOnce();
    measure();
    frames.shift()!();
    expect(run).toHaveBeenCalledTimes(2);
  });
});
