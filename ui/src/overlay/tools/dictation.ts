import { NoCreditsError } from "../../gateway";
import { SttTokenError, type DictationEnd, type DictationListener } from "../../stt";

export const DICTATION_NOTICE_MS = 4000;
export const OUTSIDE_APP_PLACEHOLDER = "ditado só no app instalado (Win+H)";
export const UNAVAILABLE_PLACEHOLDER = "ditado indisponível neste sistema — digite normalmente";
export const UNAVAILABLE_TITLE = "ditado por voz indisponível neste sistema — digite a pergunta no campo";
export const STREAM_TITLE = "falar em vez de digitar — o Veloro transcreve seu microfone aqui (gasta transcrição como uma sessão); para sozinho após 4 s de silêncio";
export const LISTENING_TITLE = "ditando — clique de novo para parar";
export const LISTENING_PLACEHOLDER = "ouvindo… fale sua pergunta";
export const NO_CREDITS_PLACEHOLDER = "sem créditos de transcrição para o ditado — digite normalmente";
export const STREAM_FAILED_PLACEHOLDER = "ditado indisponível agora — digite normalmente";

export interface DictationHost {
  // Whether the system opens voice typing on the key combination at all.
  available(): Promise<boolean>;
  // Sends the combination; fails when the system refused the keys.
  start(): Promise<unknown>;
}

// The speech service's own dictation, where the system has no voice typing.
export interface DictationStreamLike {
  readonly running: boolean;
  start(listener: DictationListener): Promise<void>;
  stop(): Promise<void>;
}

export interface DictationDeps {
  askInput: HTMLInputElement;
  button: HTMLButtonElement;
  // null outside the app: there is no system to dictate into the field.
  host: DictationHost | null;
  // null where the page has no speech service to stream to.
  stream?: DictationStreamLike | null;
}

// The system's voice typing into the ask field: the field takes the focus
// first, so the dictated text lands there. Where the system has no voice
// typing the keys are not sent at all — on Linux desktops they would hide
// the focused window instead — and the microphone is streamed through the
// speech service instead; without that either, the field says to type.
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
      if (this.deps.stream) await this.toggleStream(this.deps.stream);
      else this.showFor(UNAVAILABLE_PLACEHOLDER);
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
    if (this.deps.stream) {
      button.title = STREAM_TITLE;
      return;
    }
    button.title = UNAVAILABLE_TITLE;
    button.classList.add("ask-dictation--off");
  }

  // What was in the field stays; the words come after it, the partial ones
  // replaced as they firm up.
  private async toggleStream(stream: DictationStreamLike): Promise<void> {
    if (stream.running) {
      await stream.stop();
      return;
    }
    const { askInput, button } = this.deps;
    const before = askInput.value.trimEnd();
    const placeholder = this.restore ? this.restore.placeholder : askInput.placeholder;
    this.listening(true, placeholder);
    try {
      await stream.start({
        text: (finalText, partialText) => {
          askInput.value = [before, finalText, partialText].filter(Boolean).join(" ");
        },
        ended: (_why: DictationEnd) => this.listening(false, placeholder),
      });
    } catch (error) {
      this.listening(false, placeholder);
      console.warn("[veloro] ditado pelo serviço de transcrição indisponível:", error);
      const cause = error instanceof SttTokenError ? error.causa : error;
      this.showFor(cause instanceof NoCreditsError ? NO_CREDITS_PLACEHOLDER : STREAM_FAILED_PLACEHOLDER);
    }
    button.blur();
    askInput.focus();
  }

  private listening(on: boolean, placeholder: string): void {
    const { askInput, button } = this.deps;
    button.classList.toggle("ask-dictation--on", on);
    button.title = on ? LISTENING_TITLE : STREAM_TITLE;
    button.setAttribute("aria-pressed", String(on));
    askInput.placeholder = on ? LISTENING_PLACEHOLDER : placeholder;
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
