import type { PageElements } from "./elements";
import { ajustesToggled, clampBlur, clampOpacity, complianceSet, prefsPatched, prefsReset, type OverlayStore } from "./store";

function sliderValue(input: HTMLInputElement, fallback: number): number {
  const value = Number.parseInt(input.value, 10);
  return Number.isNaN(value) ? fallback : value;
}

// The settings popover: look sliders, consent switch and "restaurar". The
// media-audio checkbox has no handler; a round reads it when it starts.
export function installSettingsPopover(store: OverlayStore, page: PageElements, viewportWidth: () => number): void {
  page.settingsToggle.addEventListener("click", () => store.dispatch(ajustesToggled()));
  page.settingsClose.addEventListener("click", () => {
    if (!page.settingsPanel.hidden) store.dispatch(ajustesToggled());
  });
  page.sliderOpacity.addEventListener("input", () =>
    store.dispatch(prefsPatched({ op: clampOpacity(sliderValue(page.sliderOpacity, 85)) })));
  page.sliderBlur.addEventListener("input", () =>
    store.dispatch(prefsPatched({ blur: clampBlur(sliderValue(page.sliderBlur, 20)) })));
  page.settingsReset.addEventListener("click", () => store.dispatch(prefsReset({ viewportW: viewportWidth() })));
  page.toggleCompliance.addEventListener("change", () => store.dispatch(complianceSet(page.toggleCompliance.checked)));
}
