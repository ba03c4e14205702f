// A clock for the transcription tests that moves only when a test says so.
// It serves the engine's timers and the speech stand-in's idle close alike,
// so seconds of silence cost no real time.
export class FakeClock {
  private current: number;
  private next = 0;
  private readonly timers = new Map<number, { at: number; every: number | null; handler: () => void }>();

  constructor(start = Date.now()) {
    this.current = start;
  }

  now(): number {
    return this.current;
  }

  setTimeout(handler: () => void, ms: number): number {
    return this.add(handler, ms, null);
  }

  setInterval(handler: () => void, ms: number): number {
    return this.add(handler, ms, ms);
  }

  clearTimeout(handle: unknown): void {
    this.timers.delete(handle as number);
  }

  clearInterval(handle: unknown): void {
    this.timers.delete(handle as number);
  }

  // Timers and intervals still to run.
  pending(): number {
    return this.timers.size;
  }

  // Runs every timer that falls due within `ms`, in time order, each at its
  // own instant.
  advance(ms: number): void {
    const until = this.current + ms;
    for (;;) {
      let dueId: number | null = null;
      for (const [id, timer] of this.timers) {
        if (timer.at <= until && (dueId === null || timer.at < this.timers.get(dueId)!.at)) dueId = id;
      }
      if (dueId === null) break;
      const timer = this.timers.get(dueId)!;
      this.current = timer.at;
      if (timer.every === null) this.timers.delete(dueId);
      else timer.at += timer.every;
      timer.handler();
    }
    this.current = until;
  }

  private add(handler: () => void, ms: number, every: number | null): number {
    this.next += 1;
    this.timers.set(this.next, { at: this.current + Math.max(ms, every === null ? 0 : 1), every, handler });
    return this.next;
  }
}
