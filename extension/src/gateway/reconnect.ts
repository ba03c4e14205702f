// When a lost connection to the gateway is tried again. The waits double from
// one second up to thirty, with up to a fifth added at random so that many
// tabs cut off together do not all come back in the same instant; a
// connection that the gateway welcomed and that held for a while starts the
// count afresh, one that drops at once keeps climbing.

export const FIRST_WAIT_MS = 1_000;
export const MAX_WAIT_MS = 30_000;
export const STEADY_MS = 10_000;
const JITTER = 0.2;

// Closes after which trying again cannot help: the code was refused, the
// group is gone or archived, the gateway said the protocol is not its own.
const FINAL_CLOSES = new Set([4400, 4401, 4402, 4403, 4404]);

export function closeIsFinal(code: number): boolean {
  return FINAL_CLOSES.has(code) || code === 1000;
}

export class ReconnectPolicy {
  private failures = 0;
  private welcomedAt: number | null = null;

  constructor(private readonly random: () => number = Math.random) {}

  welcomed(now: number): void {
    this.welcomedAt = now;
  }

  // The wait before the next attempt, once a connection closed (or never
  // opened) at `now`.
  lost(now: number): number {
    if (this.welcomedAt !== null && now - this.welcomedAt >= STEADY_MS) this.failures = 0;
    this.welcomedAt = null;
    const base = Math.min(MAX_WAIT_MS, FIRST_WAIT_MS * 2 ** this.failures);
    this.failures++;
    return Math.round(base * (1 + JITTER * this.random()));
  }
}
