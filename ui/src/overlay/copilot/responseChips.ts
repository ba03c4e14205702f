import { copyText } from "../clipboard";
import type { PanelElements } from "../elements";
import { overlayState, pinnedSet, type OverlayStore } from "../store";
import type { ResponseView } from "./responseView";

export const COPY_FEEDBACK_MS = 1400;

// Copy and pin, for the response on screen.
export function installResponseChips(store: OverlayStore, el: PanelElements, view: ResponseView): void {
  el.chipCopy.addEventListener("click", async () => {
    if (!view.responseText) return;
    el.chipCopy.textContent = (await copyText(view.responseText)) ? "copiado ✓" : "falhou :(";
    setTimeout(() => (el.chipCopy.textContent = "⧉ copiar"), COPY_FEEDBACK_MS);
  });
  el.chipPin.addEventListener("click", () => {
    if (overlayState(store).generation.pinned !== null) store.dispatch(pinnedSet(null));
    else if (view.responseText) store.dispatch(pinnedSet(view.responseText));
  });
  el.pinnedUnpin.addEventListener("click", () => store.dispatch(pinnedSet(null)));
}
