import { EchoGuard } from "./echo";
import { RollingTranscript, speakerLabel } from "./rollingTranscript";
import type { TranscriptEvent, TranscriptSource } from "./transcriptEvent";
import { TranscriptLines } from "./transcriptLines";
import type { TranscriptView } from "./transcriptView";

export const SPEAKING_WINDOW_MS = 900;

export interface RoundTranscriptEvents {
  // Told once until the rolling transcript is cleared.
  echoDetected(): void;
  // Every event drawn (echoes are not), before it joins the rolling transcript.
  shown(event: TranscriptEvent, now: number): void;
}

// What the streams said this round: the lines (drawn by the view), the
// rolling transcript the copilot reads, who is speaking, and the microphone
// text that is only the loudspeaker heard again.
export class RoundTranscript {
  private readonly lines = new TranscriptLines();
  private readonly rolling = new RollingTranscript();
  private readonly echo = new EchoGuard();
  private readonly lastPartialAt = new Map<TranscriptSource, number>();
  private echoReported = false;

  constructor(
    private readonly view: TranscriptView,
    private readonly now: () => number,
    private readonly events: RoundTranscriptEvents,
  ) {}

  take(event: TranscriptEvent): void {
    this.show(event);
    this.rolling.append(event, this.now());
  }

  rollingText(): string {
    return this.rolling.text();
  }

  hasRecentLowConfidence(): boolean {
    return this.rolling.hasRecentLowConfidence();
  }

  clearRolling(): void {
    this.rolling.clear();
    this.echo.clear();
    this.echoReported = false;
  }

  isSpeaking(source: TranscriptSource): boolean {
    const at = this.lastPartialAt.get(source);
    return at !== undefined && this.now() - at <= SPEAKING_WINDOW_MS;
  }

  // A new round writes new lines; those on screen stay.
  beginRound(): void {
    this.lines.forget();
  }

  // The streams have given their last results: what was still open is
  // closed on screen and kept in the rolling transcript as it was heard.
  endRound(): void {
    const { closed, unfinished } = this.lines.close();
    this.view.markClosed(closed);
    for (const line of unfinished) {
      const text = line.text.trim();
      if (text) this.rolling.appendLine(`${speakerLabel(line.source)}: ${text}`);
    }
    this.lines.forget();
    this.view.closeNotices();
    this.lastPartialAt.clear();
  }

  private show(event: TranscriptEvent): void {
    if (event.isEmpty()) return;
    const now = this.now();
    if (event.isFinal && event.source === "system") {
      this.echo.recordSystemFinal(event.text, now);
    } else if (event.source === "mic" && this.echo.isEcho(event.text, now)) {
      const dropped = this.lines.dropOpen("mic");
      if (dropped) this.view.erase(dropped);
      if (!this.echoReported) {
        this.echoReported = true;
        this.events.echoDetected();
      }
      return;
    }
    if (event.isFinal) this.lastPartialAt.delete(event.source);
    else this.lastPartialAt.set(event.source, now);
    this.view.draw(this.lines.write(event));
    this.events.shown(event, now);
  }
}
