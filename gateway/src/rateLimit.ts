import { rateLimited } from "./errors.ts";

// Per-device token buckets: a burst of `burst` requests, refilled at `rate`
// a second. Buckets that have refilled completely are forgotten, so memory
// follows the devices active in the last minute, not all devices ever seen.

interface Bucket {
  tokens: number;
  at: number;
}

export class RateLimiter {
  private readonly buckets = new Map<string, Bucket>();
  private readonly sweep: NodeJS.Timeout;

  constructor(
    private readonly burst: number,
    private readonly rate: number,
    private readonly now: () => number = Date.now,
  ) {
    this.sweep = setInterval(() => this.forgetFull(), 60_000);
    this.sweep.unref();
  }

  /** Takes one request from the key's bucket or throws the contract's 429. */
  take(key: string): void {
    const now = this.now();
    const bucket = this.buckets.get(key) ?? { tokens: this.burst, at: now };
    bucket.tokens = Math.min(this.burst, bucket.tokens + ((now - bucket.at) / 1000) * this.rate);
    bucket.at = now;
    if (bucket.tokens < 1) {
      this.buckets.set(key, bucket);
      throw rateLimited(Math.max(1, Math.ceil((1 - bucket.tokens) / this.rate)), "dispositivo");
    }
    bucket.tokens -= 1;
    this.buckets.set(key, bucket);
  }

  private forgetFull(): void {
    const now = this.now();
    for (const [key, bucket] of this.buckets) {
      if (bucket.tokens + ((now - bucket.at) / 1000) * this.rate >= this.burst) this.buckets.delete(key);
    }
  }

  close(): void {
    clearInterval(this.sweep);
  }
}
