import type { EngineTimers } from "./engineTimers";

// Waits between attempts to open a lost stream again; the first attempt is
// immediate, and a rate limit's own wait is honoured when longer. A stream
// that drops before it has run for STABLE_STREAM_MS does not start the
// waits over, so a provider that closes every new stream at once is not
// asked again and again without pause.
export const RECONNECT_DELAYS_MS = [1000, 2000, 4000, 8000, 16_000, 30_000] as const;
export const STABLE_STREAM_MS = 30_000;

export class ReconnectPolicy {
  // How far into RECONNECT_DELAYS_MS the next wait is; 0 while streams last.
  private backoffStep = 0;
  private stable: unknown = null;
  private retry: unknown = null;

  constructor(private readonly timers: EngineTimers) {}

  streamOpened(): void {
    this.stable = this.timers.setTimeout(() => (this.backoffStep = 0), STABLE_STREAM_MS);
  }

  streamEnded(): void {
    this.timers.clearTimeout(this.stable);
  }

  // `asked` is the provider's or the gateway's own wait, 0 when none.
  nextWait(asked: number): number {
    const step = this.backoffStep;
    this.backoffStep += 1;
    const backoff = step === 0 ? 0 : RECONNECT_DELAYS_MS[Math.min(step - 1, RECONNECT_DELAYS_MS.length - 1)];
    return Math.max(backoff, asked);
  }

  schedule(run: () => void, waitMs: number): void {
    const go = () => {
      this.retry = null;
      run();
    };
    if (waitMs === 0) go();
    else this.retry = this.timers.setTimeout(go, waitMs);
  }

  cancel(): void {
    if (this.retry !== null) this.timers.clearTimeout(this.retry);
    this.retry = null;
  }
}
