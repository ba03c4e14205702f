import { copyText } from "./clipboard";

const FOLLOWING_TITLE = "rolagem automática LIGADA — clique pra travar (ler sem puxar)";
const FROZEN_TITLE = "rolagem automática TRAVADA — clique pra religar (vai pro fim)";
export const COPY_FEEDBACK_MS = 1200;

export interface TranscriptControlsDeps {
  autoscrollButton: HTMLButtonElement;
  copyButton: HTMLButtonElement;
  body: HTMLElement;
  // The rolling transcript when a transcription controller runs.
  rollingTranscript: (() => string) | null;
}

// The transcript view scrolls to its newest line unless the body carries
// data-autoscroll="off"; this button freezes and releases it.
export function toggleAutoscroll({ autoscrollButton, body }: TranscriptControlsDeps): void {
  const following = body.dataset.autoscroll === "off";
  if (following) {
    delete body.dataset.autoscroll;
    body.scrollTop = body.scrollHeight;
  } else {
    body.dataset.autoscroll = "off";
  }
  autoscrollButton.classList.toggle("mini-btn--on", following);
  autoscrollButton.title = following ? FOLLOWING_TITLE : FROZEN_TITLE;
}

export async function copyTranscript({ copyButton, body, rollingTranscript }: TranscriptControlsDeps): Promise<void> {
  const text = (rollingTranscript ? rollingTranscript() : (body.textContent ?? "")).trim();
  if (!text) return;
  const ok = await copyText(text);
  const before = copyButton.dataset.label ?? copyButton.textContent ?? "";
  copyButton.dataset.label = before;
  copyButton.textContent = ok ? "✓" : "✕";
  setTimeout(() => {
    copyButton.textContent = before;
    delete copyButton.dataset.label;
  }, COPY_FEEDBACK_MS);
}

export function installTranscriptControls(deps: TranscriptControlsDeps): void {
  deps.autoscrollButton.addEventListener("click", () => toggleAutoscroll(deps));
  deps.copyButton.addEventListener("click", () => void copyTranscript(deps));
}
