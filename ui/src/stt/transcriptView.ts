import { LOW_CONFIDENCE_THRESHOLD, speakerLabel } from "./rollingTranscript";
import type { TranscriptEvent, TranscriptSource } from "./transcriptEvent";

export const TRANSCRIPT_BODY_ID = "transcript-body";
const LOW_CONFIDENCE_MARK = " ⚠";

// The live transcript in #transcript-body: one line per utterance and
// speaker. Each source has at most one open line, which its later partials
// rewrite in place, so the transcript is never re-rendered as a whole.
export class TranscriptView {
  private readonly doc: Document;
  private readonly currentLine = new Map<TranscriptSource, HTMLElement>();

  constructor(doc: Document) {
    this.doc = doc;
  }

  show(event: TranscriptEvent): void {
    const body = this.doc.getElementById(TRANSCRIPT_BODY_ID);
    if (!body) return;
    body.querySelector(":scope > .empty-state")?.remove();
    let line = this.currentLine.get(event.source);
    if (!line || line.dataset.final === "true") {
      line = this.doc.createElement("p");
      line.className = "transcript-line transcript-line--partial";
      body.append(line);
      this.currentLine.set(event.source, line);
    }
    const speaker = this.doc.createElement("span");
    speaker.className = "t-speaker";
    speaker.textContent = speakerLabel(event.source);
    const mark = event.hasLowConfidence(LOW_CONFIDENCE_THRESHOLD) ? LOW_CONFIDENCE_MARK : "";
    line.replaceChildren(speaker, this.doc.createTextNode(` ${event.text}${mark}`));
    if (event.isFinal) markFinal(line);
    if (body.dataset.autoscroll !== "off") body.scrollTop = body.scrollHeight;
  }

  // An echoed microphone utterance leaves no trace on screen.
  dropOpenLine(source: TranscriptSource): void {
    const line = this.currentLine.get(source);
    if (!line || line.dataset.final === "true") return;
    line.remove();
    this.currentLine.delete(source);
  }

  // Closes every source's line as the stream ends and hands back, as
  // rolling-transcript lines, the utterances that never got their final.
  closeLines(): string[] {
    const unfinished: string[] = [];
    for (const [source, line] of this.currentLine) {
      if (line.dataset.final !== "true") {
        const label = speakerLabel(source);
        let text = (line.textContent ?? "").trim();
        if (text.startsWith(label)) text = text.slice(label.length);
        if (text.endsWith(LOW_CONFIDENCE_MARK.trim())) text = text.slice(0, -LOW_CONFIDENCE_MARK.trim().length);
        text = text.trim();
        if (text) unfinished.push(`${label}: ${text}`);
      }
      markFinal(line);
    }
    return unfinished;
  }

  forgetLines(): void {
    this.currentLine.clear();
  }
}

function markFinal(line: HTMLElement): void {
  line.className = "transcript-line transcript-line--final";
  line.dataset.final = "true";
}
