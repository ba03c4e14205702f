import { LOW_CONFIDENCE_THRESHOLD } from "./rollingTranscript";
import type { TranscriptEvent, TranscriptSource } from "./transcriptEvent";

// One line of the live transcript: one utterance of one speaker.
export interface TranscriptLine {
  readonly source: TranscriptSource;
  text: string;
  final: boolean;
  // Shown with the ⚠ mark; never part of the text.
  lowConfidence: boolean;
}

// The round's open lines as data. Each source has at most one open line,
// which its later partials rewrite, and which its final closes.
export class TranscriptLines {
  private readonly open = new Map<TranscriptSource, TranscriptLine>();

  write(event: TranscriptEvent): TranscriptLine {
    let line = this.open.get(event.source);
    if (!line || line.final) {
      line = { source: event.source, text: "", final: false, lowConfidence: false };
      this.open.set(event.source, line);
    }
    line.text = event.text;
    line.lowConfidence = event.hasLowConfidence(LOW_CONFIDENCE_THRESHOLD);
    if (event.isFinal) line.final = true;
    return line;
  }

  // The source's line still being spoken, taken away; none once final.
  dropOpen(source: TranscriptSource): TranscriptLine | null {
    const line = this.open.get(source);
    if (!line || line.final) return null;
    this.open.delete(source);
    return line;
  }

  // As the streams end: every line closed. Returns the lines that were
  // still open, whose text never got its final.
  close(): { closed: TranscriptLine[]; unfinished: TranscriptLine[] } {
    const closed = [...this.open.values()];
    const unfinished = closed.filter((line) => !line.final);
    for (const line of closed) line.final = true;
    return { closed, unfinished };
  }

  // Lines already on screen stay; the next event of a source starts a new one.
  forget(): void {
    this.open.clear();
  }
}
