// The page's one clock for what it redraws on time: the speaking indicators,
// the panel's motion and the round's timer. WebKit repaints the page once for
// all that changed in one task, and each repaint has a cost of its own, apart
// from what it draws; a clock of their own would cost the timer one more
// repaint a second for the whole of a round.
export class RefreshTick {
  private readonly runs = new Set<() => void>();
  private handle: ReturnType<typeof setInterval> | null = null;

  constructor(private readonly periodMs: number) {}

  // Calls `run` at every tick, in the order the runs were added, until the
  // returned function is called. The clock runs while anything is added.
  add(run: () => void): () => void {
    const entry = () => run();
    this.runs.add(entry);
    this.handle ??= setInterval(() => {
      for (const each of [...this.runs]) each();
    }, this.periodMs);
    return () => {
      this.runs.delete(entry);
      if (this.runs.size > 0 || this.handle === null) return;
      clearInterval(this.handle);
      this.handle = null;
    };
  }
}
