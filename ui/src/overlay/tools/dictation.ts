export const DICTATION_NOTICE_MS = 4000;
export const OUTSIDE_APP_PLACEHOLDER = "ditado só no app instalado (Win+H)";
export const UNAVAILABLE_PLACEHOLDER = "ditado indisponível neste sistema — digite normalmente";
export const UNAVAILABLE_TITLE = "ditado por voz indisponível neste sistema — digite a pergunta no campo";

export interface DictationHost {
  // Whether the system opens voice typing on the key combination at all.
  available(): Promise<boolean>;
  // Sends the combination; fails when the system refused the keys.
  start(): Promise<unknown>;
}

export interface DictationDeps {
  askInput: HTMLInputElement;
  button: HTMLButtonElement;
  // null outside the app: there is no system to dictate into the field.
  host: DictationHost | null;
}

// The system's voice typing into the ask field: the field takes the focus
// first, so the dictated text lands there. Where the system has no voice
// typing the keys are not sent at all — on Linux desktops they would hide
// the focused window instead — and the field says to type.
export class Dictation {
  private availability: Promise<boolean> | null = null;
  private restore: { placeholder: string; timer: ReturnType<typeof setTimeout> } | null = null;

  constructor(private readonly deps: DictationDeps) {}

  install(): void {
    this.deps.button.addEventListener("click", () => void this.dictate());
    // Asked up front, so the button explains itself before anyone clicks it.
    if (this.deps.host) void this.available();
  }

  async dictate(): Promise<void> {
    const { askInput, host } = this.deps;
    askInput.focus();
    if (!host) {
      askInput.placeholder = OUTSIDE_APP_PLACEHOLDER;
      return;
    }
    if (!(await this.available())) {
      this.showFor(UNAVAILABLE_PLACEHOLDER);
      return;
    }
    try {
      await host.start();
    } catch (error) {
      console.warn("[veloro] ditado do Windows indisponível:", error);
      this.showFor(UNAVAILABLE_PLACEHOLDER);
    }
  }

  // Asked once. A host that cannot answer is given the benefit of the
  // doubt: the command itself then says whether the keys went through.
  private available(): Promise<boolean> {
    const host = this.deps.host;
    if (!host) return Promise.resolve(false);
    this.availability ??= host.available().then(
      (available) => {
        if (!available) this.markUnavailable();
        return available;
      },
      (error: unknown) => {
        console.warn("[veloro] falha ao consultar o ditado do sistema:", error);
        return true;
      },
    );
    return this.availability;
  }

  private markUnavailable(): void {
    const { button } = this.deps;
    button.title = UNAVAILABLE_TITLE;
    button.classList.add("ask-dictation--off");
  }

  // A second notice within the time keeps the field's own placeholder as
  // the one to come back to.
  private showFor(text: string): void {
    const input = this.deps.askInput;
    const placeholder = this.restore ? this.restore.placeholder : input.placeholder;
    if (this.restore) clearTimeout(this.restore.timer);
    input.placeholder = text;
    const timer = setTimeout(() => {
      input.placeholder = placeholder;
      this.restore = null;
    }, DICTATION_NOTICE_MS);
    this.restore = { placeholder, timer };
  }
}
