// The listeners of one event. Each emit walks a copy, so a listener that
// unsubscribes itself (or another) while being told does not skip anyone.
// With a warning, a listener that throws is logged and the others are still
// told; without one, the throw reaches the emitter as it would from a call.
export class ListenerSet<Args extends unknown[]> {
  private readonly listeners = new Set<(...args: Args) => void>();

  constructor(private readonly warning?: string) {}

  add(listener: (...args: Args) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  emit(...args: Args): void {
    for (const listener of [...this.listeners]) {
      if (this.warning === undefined) {
        listener(...args);
        continue;
      }
      try {
        listener(...args);
      } catch (failure) {
        console.warn(this.warning, failure);
      }
    }
  }

  get size(): number {
    return this.listeners.size;
  }
}
