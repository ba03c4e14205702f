import type { SttBridge } from "../stt";

const MIC_KEY = "veloro.micLigado";

export interface MicTargets {
  toggle: HTMLButtonElement;
  card: HTMLElement;
  status: HTMLElement;
}

function readMicEnabled(storage: Storage | null): boolean {
  try {
    return storage?.getItem(MIC_KEY) !== "0";
  } catch {
    return true;
  }
}

// The user's microphone as one of the round's sources. Switching it off
// stops its transcription (and its cost) without touching the system mixer.
export class MicSwitch {
  enabled: boolean;
  setByUser = false;

  constructor(
    private readonly targets: MicTargets,
    private readonly storage: Storage | null,
    private readonly stt: SttBridge | null,
  ) {
    this.enabled = readMicEnabled(storage);
    targets.toggle.addEventListener("click", () => {
      this.setByUser = true;
      this.setMicEnabled(!this.enabled);
    });
    this.draw();
    if (!this.enabled) this.applyToSource();
  }

  setMicEnabled(on: boolean): void {
    if (on === this.enabled) return;
    this.enabled = on;
    try {
      this.storage?.setItem(MIC_KEY, on ? "1" : "0");
    } catch {
      // The switch still holds for this page's life.
    }
    this.draw();
    this.applyToSource();
  }

  private applyToSource(): void {
    this.stt?.setSourceEnabled("mic", this.enabled).catch((error: unknown) => console.error("[veloro] falha ao alternar a fonte do mic:", error));
  }

  private draw(): void {
    this.targets.toggle.textContent = this.enabled ? "🎙 ligado" : "🎙 desligado";
    this.targets.card.classList.toggle("mic-card--off", !this.enabled);
    if (!this.enabled) this.targets.status.textContent = "desligado";
  }
}
