import type { StreamStatus } from "./cloudEngine";
import { speakerLabel } from "./rollingTranscript";
import type { TranscriptLine } from "./transcriptLines";
import type { TranscriptSource } from "./transcriptEvent";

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

// Draws the transcript lines into the main panel's transcript body, one
// element per line, rewritten in place as the line changes, so the
// transcript is never re-rendered as a whole. Without a body (a page with no
// panel) nothing is drawn.
export class TranscriptView {
  private readonly elements = new WeakMap<TranscriptLine, HTMLElement>();
  // The notice of each source's outage in progress, rewritten at every
  // attempt so one outage takes one line.
  private readonly notice = new Map<TranscriptSource, HTMLElement>();

  constructor(private readonly body: HTMLElement | null) {}

  draw(line: TranscriptLine): void {
    const body = this.bodyToWrite();
    if (!body) return;
    const doc = body.ownerDocument;
    let element = this.elements.get(line);
    if (!element) {
      element = doc.createElement("p");
      element.className = "transcript-line transcript-line--partial";
      body.append(element);
      this.elements.set(line, element);
    }
    const speaker = doc.createElement("span");
    speaker.className = "t-speaker";
    speaker.textContent = speakerLabel(line.source);
    const mark = line.lowConfidence ? LOW_CONFIDENCE_MARK : "";
    element.replaceChildren(speaker, doc.createTextNode(` ${line.text}${mark}`));
    if (line.final) markFinal(element);
    scrollToEnd(body);
  }

  // An echoed microphone utterance leaves no trace on screen.
  erase(line: TranscriptLine): void {
    this.elements.get(line)?.remove();
    this.elements.delete(line);
  }

  markClosed(lines: readonly TranscriptLine[]): void {
    for (const line of lines) {
      const element = this.elements.get(line);
      if (element) markFinal(element);
    }
  }

  // A lost stream and its way back, between the lines, never in the rolling
  // transcript. The failure comes from the gateway: text only.
  showStatus(source: TranscriptSource, status: StreamStatus): void {
    const body = this.bodyToWrite();
    if (!body) return;
    let notice = this.notice.get(source);
    if (!notice) {
      notice = body.ownerDocument.createElement("p");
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

  // The body about to receive a line: its placeholder goes.
  private bodyToWrite(): HTMLElement | null {
    this.body?.querySelector(":scope > .empty-state")?.remove();
    return this.body;
  }
}

function scrollToEnd(body: HTMLElement): void {
  if (body.dataset.autoscroll !== "off") body.scrollTop = body.scrollHeight;
}

function markFinal(element: HTMLElement): void {
  element.className = "transcript-line transcript-line--final";
  element.dataset.final = "true";
}
