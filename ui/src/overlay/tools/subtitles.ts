import type { PanelRecord } from "../panels";

const ON_TEXT = "Legenda ao vivo · ligada";
const OFF_TEXT = "Legenda ao vivo · ligar";

// Only a switch for now: nothing reads `legendaOn` yet.
export function toggleSubtitles(panel: PanelRecord): void {
  panel.legendaOn = !panel.legendaOn;
  const toggle = panel.el.legendaToggle;
  toggle.classList.toggle("on", panel.legendaOn);
  toggle.textContent = panel.legendaOn ? ON_TEXT : OFF_TEXT;
}

export function installSubtitlesToggle(panel: PanelRecord): void {
  panel.el.legendaToggle.addEventListener("click", () => toggleSubtitles(panel));
}
