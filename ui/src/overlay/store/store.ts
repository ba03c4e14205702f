import { configureStore } from "@reduxjs/toolkit";
import { persistOnChange } from "./persistence";
import { loadCompliance, loadPrefs } from "./prefs";
import { overlay } from "./slice";
import type { OverlayState } from "./types";

export interface OverlayStoreOptions {
  viewportW?: number;
  viewportH?: number;
  storage?: Storage;
}

// A page loaded into a window not yet sized reports 0.
const FALLBACK_VIEWPORT_W = 1200;
const FALLBACK_VIEWPORT_H = 800;

function buildStore(preloaded: OverlayState) {
  return configureStore({ reducer: { overlay: overlay.reducer }, preloadedState: { overlay: preloaded } });
}

export type OverlayStore = ReturnType<typeof buildStore>;

export function createOverlayStore(options: OverlayStoreOptions = {}): OverlayStore {
  const viewportW = (options.viewportW ?? window.innerWidth) || FALLBACK_VIEWPORT_W;
  const viewportH = (options.viewportH ?? window.innerHeight) || FALLBACK_VIEWPORT_H;
  const store = buildStore({
    ...overlay.getInitialState(),
    prefs: loadPrefs(viewportW, viewportH, options.storage),
    compliance: loadCompliance(options.storage),
  });
  store.subscribe(persistOnChange(() => overlayState(store), options.storage));
  return store;
}

export function overlayState(store: OverlayStore): OverlayState {
  return store.getState().overlay;
}
