import type { TranscriptEvent } from "../../stt";
import type { PanelRecord } from "../panels";

const ON_TEXT = "Legenda ao vivo · ligada";
const OFF_TEXT = "Legenda ao vivo · ligar";
// A caption no one speaks after leaves the screen.
export const CAPTION_HOLD_MS = 6000;

export interface SubtitlesDeps {
  panel: PanelRecord;
  // The caption line near the bottom of the screen: text only, never clicked.
  caption: HTMLElement;
  // The caption's words, inside it.
  captionText: HTMLElement;
  recording: () => boolean;
  // Subscribes to the round's transcript events; null where there is none.
  onTranscript: ((listener: (event: TranscriptEvent) => void) => () => void) | null;
}

// Live subtitles: while the switch is on and a round records, what the
// others say ("eles", the computer's audio) in large type near the bottom of
// the screen, each partial replacing the last.
export class Subtitles {
  private hideTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly deps: SubtitlesDeps) {}

  install(): void {
    const { panel } = this.deps;
    panel.el.legendaToggle.addEventListener("click", () => this.toggle());
    this.deps.onTranscript?.((event) => this.show(event));
  }

  toggle(): void {
    const { panel } = this.deps;
    panel.legendaOn = !panel.legendaOn;
    const toggle = panel.el.legendaToggle;
    toggle.classList.toggle("on", panel.legendaOn);
    toggle.textContent = panel.legendaOn ? ON_TEXT : OFF_TEXT;
    if (!panel.legendaOn) this.clear();
  }

  // Pause and end take the caption away with the round.
  clear(): void {
    if (this.hideTimer !== null) clearTimeout(this.hideTimer);
    this.hideTimer = null;
    this.deps.caption.hidden = true;
    this.deps.captionText.textContent = "";
  }

  private show(event: TranscriptEvent): void {
    if (event.source !== "system" || !this.deps.panel.legendaOn || !this.deps.recording()) return;
    const text = event.text.trim();
    if (!text) return;
    const { caption, captionText } = this.deps;
    captionText.textContent = text;
    caption.hidden = false;
    if (this.hideTimer !== null) clearTimeout(this.hideTimer);
    this.hideTimer = setTimeout(() => this.clear(), CAPTION_HOLD_MS);
  }
}
