export const FALLBACK_NOTE = "[MOCK] captura simulada";
export const OUTSIDE_APP_NOTE = `${FALLBACK_NOTE} (fora do app desktop, sem o shell nativo)`;

export interface ScreenshotDeps {
  button: HTMLButtonElement;
  // The host's placeholder capture; null outside the app.
  capture: (() => Promise<unknown>) | null;
  reportInteractiveRects: () => void;
}

function noteOf(answer: unknown): string {
  const note = (answer as { mock_note?: unknown } | null)?.mock_note;
  if (typeof note !== "string") throw new Error(`resposta sem mock_note: ${JSON.stringify(answer)}`);
  return note;
}

// The screenshot that goes with the next question. No picture is taken:
// the host answers a note saying so, and the marker next to the button
// shows that one is attached until it is sent or removed.
export class ScreenshotNote {
  private note: string | null = null;
  private marker: HTMLElement | null = null;

  constructor(private readonly deps: ScreenshotDeps) {}

  install(): void {
    this.deps.button.addEventListener("click", () => void this.attach());
  }

  async attach(): Promise<void> {
    const { capture } = this.deps;
    if (!capture) {
      this.note = OUTSIDE_APP_NOTE;
    } else {
      try {
        this.note = noteOf(await capture());
      } catch (error) {
        console.error("[veloro] falha no placeholder de screenshot:", error);
        this.note = FALLBACK_NOTE;
      }
    }
    this.render();
  }

  // Sending a question consumes the note.
  take(): string | null {
    const note = this.note;
    if (note !== null) {
      this.note = null;
      this.render();
    }
    return note;
  }

  render(): void {
    this.marker?.remove();
    this.marker = null;
    if (this.note !== null) {
      const doc = this.deps.button.ownerDocument;
      const marker = doc.createElement("div");
      marker.className = "screenshot-thumb";
      marker.dataset.interactive = "";
      const label = doc.createElement("span");
      label.textContent = "📷 captura anexada (mock)";
      const remove = doc.createElement("button");
      remove.type = "button";
      remove.className = "screenshot-thumb__remove";
      remove.textContent = "remover";
      remove.addEventListener("click", () => {
        this.note = null;
        this.render();
      });
      marker.append(label, remove);
      this.deps.button.after(marker);
      this.marker = marker;
    }
    this.deps.reportInteractiveRects();
  }
}
