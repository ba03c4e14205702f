import { hideWindow, inShell, invoke } from "../shell";
import { hiddenSet, overlayState, type OverlayStore } from "./store";

// Hides or shows the whole overlay: the panel and, in the app, its window.
// The state keeps the new value even if the host refuses.
export async function toggleHidden(store: OverlayStore): Promise<void> {
  const hidden = !overlayState(store).hidden;
  store.dispatch(hiddenSet(hidden));
  if (!inShell()) return;
  try {
    if (hidden) await hideWindow();
    else await invoke("show_overlay");
  } catch (error) {
    console.error("[veloro] falha ao alternar visibilidade:", error);
  }
}
