import type { TranscriptEvent, TranscriptSource } from "./transcriptEvent";

export const ROLLING_CAPACITY = 200;
export const LOW_CONFIDENCE_THRESHOLD = 0.6;
export const LOW_CONFIDENCE_WINDOW = 10;
export const LONG_PAUSE_MS = 3500;
export const LONG_PAUSE_MARKER = "— [pausa longa — provável novo áudio] —";

export function speakerLabel(source: TranscriptSource | string): string {
  return source === "mic" ? "você" : "eles";
}

// The plain-text transcript the copilot reads: the last final lines, with a
// marker where the computer audio went quiet long enough to be a new clip.
export class RollingTranscript {
  private lines: string[] = [];
  private lowConfidence: boolean[] = [];
  private lastSystemFinalAt: number | null = null;

  append(event: TranscriptEvent, now: number): void {
    if (!event.isFinal || event.isEmpty()) return;
    if (event.source === "system") {
      const previous = this.lastSystemFinalAt;
      if (previous !== null && now - previous > LONG_PAUSE_MS && this.lines.length > 0) this.lines.push(LONG_PAUSE_MARKER);
      this.lastSystemFinalAt = now;
    }
    this.lines.push(`${speakerLabel(event.source)}: ${event.text}`);
    this.trim();
    this.lowConfidence.push(event.hasLowConfidence(LOW_CONFIDENCE_THRESHOLD));
    while (this.lowConfidence.length > LOW_CONFIDENCE_WINDOW) this.lowConfidence.shift();
  }

  // Text of an utterance that was still open when the stream stopped.
  appendLine(line: string): void {
    this.lines.push(line);
    this.trim();
  }

  text(): string {
    return this.lines.join("\n");
  }

  hasRecentLowConfidence(): boolean {
    return this.lowConfidence.includes(true);
  }

  clear(): void {
    this.lines = [];
    this.lowConfidence = [];
    this.lastSystemFinalAt = null;
  }

  private trim(): void {
    if (this.lines.length > ROLLING_CAPACITY) this.lines.splice(0, this.lines.length - ROLLING_CAPACITY);
  }
}
