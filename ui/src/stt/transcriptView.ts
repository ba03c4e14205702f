import type { StreamStatus } from "./cloudEngine";
import { LOW_CONFIDENCE_THRESHOLD, speakerLabel } from "./rollingTranscript";
import type { TranscriptEvent, TranscriptSource } from "./transcriptEvent";

export const TRANSCRIPT_BODY_ID = "transcript-body";
const LOW_CONFIDENCE_MARK = " ⚠";

const SOURCE_NAMES: Record<TranscriptSource, string> = { mic: "microfone", system: "áudio do computador" };

export function statusNotice(source: TranscriptSource, status: StreamStatus | null): string {
  const stream = `transcrição do ${SOURCE_NAMES[source]}`;
  if (status === null) return `— ${stream} interrompida —`;
  if (status.kind === "reconnected") return `— ${stream} retomada —`;
  if (status.failure === null) return `— ${stream} interrompida; reconectando… —`;
  const failure = status.failure.replace(/\.$/, "");
  return `— ${stream} interrompida (${failure}); nova tentativa em ${Math.ceil(status.retryInMs / 1000)} s —`;
}

// The live transcript in #transcript-body: one line per utterance and
// speaker. Each source has at most one open line, which its later partials
// rewrite in place, so the transcript is never re-rendered as a whole.
export class TranscriptView {
  private readonly doc: Document;
  private readonly currentLine = new Map<TranscriptSource, HTMLElement>();
  // The notice of each source's outage in progress, rewritten at every
  // attempt so one outage takes one line.
  private readonly notice = new Map<TranscriptSource, HTMLElement>();

  constructor(doc: Document) {
    this.doc = doc;
  }

  show(event: TranscriptEvent): void {
    const body = this.bodyToWrite();
    if (!body) return;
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
    scrollToEnd(body);
  }

  // A lost stream and its way back, between the lines, never in the rolling
  // transcript. The failure comes from the gateway: text only.
  showStatus(source: TranscriptSource, status: StreamStatus): void {
    const body = this.bodyToWrite();
    if (!body) return;
    let notice = this.notice.get(source);
    if (!notice) {
      notice = this.doc.createElement("p");
      notice.className = "transcript-notice";
      notice.dataset.source = source;
      body.append(notice);
      this.notice.set(source, notice);
    }
    notice.textContent = statusNotice(source, status);
    if (status.kind === "reconnected") this.notice.delete(source);
    scrollToEnd(body);
  }

  // A stop ends every outage in progress: no attempt follows.
  closeNotices(): void {
    for (const [source, notice] of this.notice) notice.textContent = statusNotice(source, null);
    this.notice.clear();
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

  // The body about to receive a line: its placeholder goes.
  private bodyToWrite(): HTMLElement | null {
    const body = this.doc.getElementById(TRANSCRIPT_BODY_ID);
    body?.querySelector(":scope > .empty-state")?.remove();
    return body;
  }
}

function scrollToEnd(body: HTMLElement): void {
  if (body.dataset.autoscroll !== "off") body.scrollTop = body.scrollHeight;
}

function markFinal(line: HTMLElement): void {
  line.className = "transcript-line transcript-line--final";
  line.dataset.final = "true";
}
