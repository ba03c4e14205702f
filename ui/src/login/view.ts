import type { BootView } from "./bootSequence";
import type { LoginElements } from "./elements";

export function bootView(el: LoginElements): BootView {
  return {
    progress(percent, label) {
      const rounded = Math.round(percent);
      el.bootFill.style.width = `${rounded}%`;
      el.bootTrack.setAttribute("aria-valuenow", String(rounded));
      el.bootLabel.textContent = label;
    },
    showRetry() {
      el.bootRetry.hidden = false;
    },
  };
}

// The right-hand pane holds only this step: the name as text, whatever it holds.
export function showFinalStep(el: LoginElements, name: string): void {
  el.doneEmail.textContent = name;
  el.bootRetry.hidden = true;
  el.stepDone.hidden = false;
}
