// The host has one capture for the page: whoever needs its frames holds a
// lease, the first one in starts it and the last one out stops it. A round
// and a dictation can then run at once without either stopping the other's
// audio.
export type CaptureHolder = "rodada" | "ditado";
export type CaptureCommand = "start_capture" | "stop_capture";

export class CaptureLease {
  private readonly holders = new Set<CaptureHolder>();

  constructor(private readonly invoke: (command: CaptureCommand) => Promise<unknown>) {}

  // A holder already in (a round starting again) restarts the capture only
  // when it is alone with it.
  async acquire(holder: CaptureHolder): Promise<void> {
    const others = [...this.holders].some((other) => other !== holder);
    this.holders.add(holder);
    if (others) return;
    try {
      await this.invoke("start_capture");
    } catch (failure) {
      this.holders.delete(holder);
      throw failure;
    }
  }

  // Stops the capture once nobody else holds it, whether or not this holder
  // did: a stop is also how a half-done start is cleaned up.
  async release(holder: CaptureHolder): Promise<void> {
    this.holders.delete(holder);
    if (this.holders.size === 0) await this.invoke("stop_capture");
  }
}
