import { consentToastText } from "./consent";
import type { PageElements, PanelElements } from "./elements";
import { setText } from "./liveText";
import { shareStatus } from "./shareStatus";
import { drawSpeaking, type SpeakingFrame, type SpeakingView } from "./speaking";
import type { OverlayState, SessionMode } from "./store";

export interface RenderTargets {
  page: PageElements;
  main: PanelElements;
  speaking: SpeakingView;
  // Runs last: every redraw may have moved, shown or hidden a region.
  reportInteractiveRects: () => void;
}

const SESSION_TITLES: Record<SessionMode, string> = {
  record: "Pausar (a rodada continua — retome quando quiser)",
  paused: "Retomar a rodada (a transcrição continua somando)",
  idle: "Iniciar sessão (captura de áudio só liga aqui)",
};

function pillDotClass(s: OverlayState): string {
  if (s.connection === "connecting") return "pill-dot pill-dot--connecting";
  if (s.connection === "disconnected") return "pill-dot pill-dot--error";
  return s.session.mode === "record" ? "pill-dot pill-dot--live" : "pill-dot";
}

// What each page's last drawing was drawn from.
const drawn = new WeakMap<RenderTargets, { state: OverlayState; frame: SpeakingFrame | null }>();

// Draws the page from the overlay slice and the speaking indicators' latest
// frame. It owns every attribute it writes, so drawing the same state twice
// changes nothing. A new frame over the same state (a speaking tick in which
// nobody started or stopped) redraws only the indicators: the rest would be
// the same writes, and nothing the regions cover has moved.
export function renderOverlay(s: OverlayState, targets: RenderTargets): void {
  const last = drawn.get(targets);
  drawn.set(targets, { state: s, frame: targets.speaking.frame });
  if (last && last.state === s && last.frame !== targets.speaking.frame) {
    drawSpeaking(s, targets.speaking);
    return;
  }

  const { page, main } = targets;
  const { prefs } = s;

  const stack = page.overlayStack.style;
  stack.setProperty("--stack-x", `${Math.round(prefs.posX)}px`);
  stack.setProperty("--stack-y", `${Math.round(prefs.posY)}px`);
  stack.setProperty("--stack-width", `${Math.round(prefs.largura)}px`);
  stack.setProperty("--stack-opacity", "1");
  stack.visibility = s.hidden ? "hidden" : "visible";

  const panel = page.mainPanel.style;
  panel.setProperty("--panel-surface-alpha", (prefs.op / 100).toFixed(2));
  panel.setProperty("--panel-blur", `${prefs.blur}px`);

  main.panelBody.hidden = s.collapsed;
  main.panelBody.style.height = s.collapsed ? "" : `${Math.round(prefs.altura)}px`;
  main.panelBody.style.setProperty("--body-height", `${Math.round(prefs.altura)}px`);
  for (const grip of page.grips) grip.hidden = s.collapsed;
  setText(page.panelCollapse, s.collapsed ? "▾" : "–");
  page.panelCollapse.title = s.collapsed ? "Mostrar painel" : "Recolher (fica só a barra)";
  page.pillExpand.hidden = true;

  const settingsShown = s.ajustesOpen && !s.collapsed;
  page.settingsPanel.hidden = !settingsShown;
  page.settingsToggle.classList.toggle("on", settingsShown);

  const mode = s.session.mode;
  page.sessionToggle.title = SESSION_TITLES[mode];
  page.sessionToggle.classList.toggle("session-toggle--recording", mode === "record");
  page.sessionToggle.classList.toggle("session-toggle--paused", mode === "paused");
  page.sessionEnd.hidden = mode === "idle";
  page.pillDot.className = pillDotClass(s);
  setText(page.pillCredits, s.creditsLabel ?? "créditos —");

  const consent = s.compliance.on;
  page.mainPanel.classList.toggle("main-panel--compliance", consent);
  page.pillCompliance.hidden = !consent;
  page.complianceStatus.hidden = !consent;
  page.consentToast.hidden = !consent;
  if (consent) setText(page.consentToastText, consentToastText(s.compliance.activatedAt));
  page.toggleCompliance.checked = consent;
  page.shareStatus.hidden = consent;
  const share = shareStatus(s.stealth);
  setText(page.shareStatus, share.text);
  page.shareStatus.className = share.className;

  page.sliderOpacity.value = String(prefs.op);
  setText(page.sliderOpacityValue, `${prefs.op}%`);
  page.sliderBlur.value = String(prefs.blur);
  setText(page.sliderBlurValue, `${prefs.blur}px`);

  const pinned = s.generation.pinned;
  main.pinnedSuggestion.hidden = pinned === null;
  setText(main.pinnedSuggestionText, pinned ?? "");
  main.chipPin.classList.toggle("chip--active", pinned !== null);
  setText(main.chipPin, pinned === null ? "fixar" : "desafixar");

  drawSpeaking(s, targets.speaking);
  targets.reportInteractiveRects();
}
