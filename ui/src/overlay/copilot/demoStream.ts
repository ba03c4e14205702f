import { overlayState, type OverlayStore } from "../store";
import type { Chat } from "./chat";
import type { ResponseView } from "./responseView";

const LINES = ["— e como fica o suporte no plano básico?", "— vocês atendem LGPD? nosso jurídico vai pedir.", "— tá certo, manda a proposta então."];
const ANSWER = "Suporte em até 4h úteis já no básico; no Pro, chat dedicado. Oferecer os SLAs por escrito ainda hoje.";
export const DEMO_LINE_MS = 3500;
export const DEMO_WORD_MS = 90;
const DEMO_ANSWER_DELAY_MS = 900;

// Outside the app there is no capture: a recording round plays a canned
// conversation into the transcript, and every second line the copilot
// answers it, so the page can be seen working in a browser.
export class DemoStream {
  speaking = false;
  private next = 0;
  private typing = false;

  constructor(
    private readonly store: OverlayStore,
    private readonly transcriptBody: HTMLElement,
    private readonly view: ResponseView,
    private readonly chat: Chat,
  ) {}

  start(): void {
    setInterval(() => this.tick(), DEMO_LINE_MS);
  }

  private tick(): void {
    if (overlayState(this.store).session.mode !== "record" || this.typing) return;
    const line = LINES[this.next % LINES.length];
    this.next += 1;
    const answerAfter = this.next % 2 === 0;
    this.typeLine(line, () => {
      if (!answerAfter) return;
      setTimeout(() => {
        this.view.beginResponse("agente");
        this.chat.typeOutLocally(ANSWER);
      }, DEMO_ANSWER_DELAY_MS);
    });
  }

  private typeLine(line: string, done: () => void): void {
    const doc = this.transcriptBody.ownerDocument;
    this.transcriptBody.querySelector(":scope > .empty-state")?.remove();
    const p = doc.createElement("p");
    p.className = "transcript-line transcript-line--partial";
    const speaker = doc.createElement("span");
    speaker.className = "t-speaker";
    speaker.textContent = "eles";
    const text = doc.createTextNode("");
    p.append(speaker, text);
    this.transcriptBody.append(p);
    const words = line.split(" ");
    let shown = 0;
    this.typing = this.speaking = true;
    const timer = setInterval(() => {
      text.data = ` ${words.slice(0, ++shown).join(" ")}`;
      this.transcriptBody.scrollTop = this.transcriptBody.scrollHeight;
      if (shown < words.length) return;
      clearInterval(timer);
      p.className = "transcript-line transcript-line--final";
      this.typing = this.speaking = false;
      done();
    }, DEMO_WORD_MS);
  }
}
