import { ListenerSet } from "../events/listenerSet";
import type { PageElements } from "./elements";
import { stealthMessage } from "./stealthBanner";
import { stealthSet, stealthStateOf, type OverlayStore } from "./store";

export interface OverlayGateDeps {
  store: OverlayStore;
  page: PageElements;
  // null outside the shell, where there is no window to show.
  showOverlay: (() => Promise<unknown>) | null;
}

// Decides when the overlay window appears: once the user is signed in and
// capture exclusion is in force or its warning was acknowledged.
//
// A warning is drawn inside the overlay window, which the host shows only on
// request, so a window that waited for the acknowledgement would never show
// it. When a warning is due, the window is shown with the banner alone: the
// panel stays held back and unreported until "Entendi".
export class OverlayGate {
  stealthAcknowledged = false;
  signedIn = false;
  overlayShown = false;
  private windowShown = false;
  private readonly regionsChanged = new ListenerSet<[]>();
  private readonly panelShown = new ListenerSet<[]>();

  constructor(private readonly deps: OverlayGateDeps) {
    deps.page.stealthBannerAck.addEventListener("click", () => this.acknowledge());
    this.holdStack(true);
  }

  // The panel waits behind the warning; nothing of it takes clicks.
  get stackHeld(): boolean {
    return !this.stealthAcknowledged;
  }

  applyStealthState(reported: string): void {
    const state = stealthStateOf(reported);
    this.deps.store.dispatch(stealthSet(state));
    const message = stealthMessage(state);
    const banner = this.deps.page.stealthBanner;
    if (!message) {
      this.acknowledge();
      return;
    }
    banner.dataset.severity = message.severity;
    this.deps.page.stealthBannerText.textContent = message.text;
    if (!this.stealthAcknowledged) banner.hidden = false;
    this.regionsChanged.emit();
    void this.maybeShowOverlay();
  }

  acknowledge(): void {
    this.deps.page.stealthBanner.hidden = true;
    this.stealthAcknowledged = true;
    this.holdStack(false);
    void this.maybeShowOverlay();
  }

  // The banner or the panel came or went: the regions that take clicks changed.
  onRegionsChanged(listener: () => void): () => void {
    return this.regionsChanged.add(listener);
  }

  // The panel shown for the first time, past any warning.
  onPanelShown(listener: () => void): () => void {
    return this.panelShown.add(listener);
  }

  setSignedIn(): void {
    this.signedIn = true;
    void this.maybeShowOverlay();
  }

  async maybeShowOverlay(): Promise<void> {
    if (!this.signedIn) return;
    if (this.stealthAcknowledged) {
      if (this.overlayShown) return;
      this.overlayShown = true;
      this.panelShown.emit();
      if (!(await this.showWindow())) this.overlayShown = false;
    } else if (!this.deps.page.stealthBanner.hidden) {
      await this.showWindow();
    }
  }

  private async showWindow(): Promise<boolean> {
    const show = this.deps.showOverlay;
    if (!show || this.windowShown) return true;
    this.windowShown = true;
    try {
      await show();
      return true;
    } catch (error) {
      this.windowShown = false;
      console.error("[veloro] falha ao mostrar overlay:", error);
      return false;
    }
  }

  private holdStack(held: boolean): void {
    this.deps.page.overlayStack.hidden = held;
    this.regionsChanged.emit();
  }
}
