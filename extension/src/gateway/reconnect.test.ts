import { describe, expect, it } from "vitest";
import { closeIsFinal, MAX_WAIT_MS, ReconnectPolicy, STEADY_MS } from "./reconnect";

describe("reconnection to the gateway", () => {
  it("doubles the wait from one second up to thirty", () => {
    const policy = new ReconnectPolicy(() => 0);
    const waits = Array.from({ length: 8 }, (_, i) => policy.lost(i));
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000]);
  });

  it("adds at most a fifth at random", () => {
    expect(new ReconnectPolicy(() => 0.999).lost(0)).toBeLessThanOrEqual(1200);
    expect(new ReconnectPolicy(() => 0.5).lost(0)).toBe(1100);
    const high = new ReconnectPolicy(() => 1);
    for (let i = 0; i < 10; i++) high.lost(0);
    expect(high.lost(0)).toBe(MAX_WAIT_MS * 1.2);
  });

  it("starts afresh after a connection that held, not after one that dropped at once", () => {
    const policy = new ReconnectPolicy(() => 0);
    policy.lost(0);
    policy.lost(0);
    policy.welcomed(1000);
    expect(policy.lost(1000 + STEADY_MS - 1)).toBe(4000);
    policy.welcomed(50_000);
    expect(policy.lost(50_000 + STEADY_MS)).toBe(1000);
  });

  it.each([
    [1000, true],
    [4401, true],
    [4404, true],
    [1001, false],
    [1006, false],
    [1011, false],
    [1012, false],
  ])("a close with %i is final: %s", (code, final) => {
    expect(closeIsFinal(code)).toBe(final);
  });
});
