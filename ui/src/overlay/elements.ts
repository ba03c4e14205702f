// The overlay page's elements, looked up once. Everything that belongs to a
// panel is found through `panelElements` inside that panel's root, because a
// duplicated panel carries the same ids.

export type GripCorner = "tl" | "tr" | "bl" | "br";

export interface PageElements {
  app: HTMLElement;
  stealthBanner: HTMLElement;
  stealthBannerText: HTMLElement;
  stealthBannerAck: HTMLButtonElement;
  overlayStack: HTMLElement;
  mainPanel: HTMLElement;
  dragHandle: HTMLElement;
  statusPill: HTMLElement;
  sessionToggle: HTMLButtonElement;
  logoDot1: HTMLElement;
  logoDot2: HTMLElement;
  sessionTimer: HTMLElement;
  sessionEnd: HTMLButtonElement;
  pillDot: HTMLElement;
  micCardVoce: HTMLElement;
  micVoceStatus: HTMLElement;
  micToggle: HTMLButtonElement;
  micElesStatus: HTMLElement;
  pillCredits: HTMLElement;
  pillCompliance: HTMLElement;
  settingsToggle: HTMLButtonElement;
  groupDuplicate: HTMLButtonElement;
  panelCollapse: HTMLButtonElement;
  groupExpand: HTMLButtonElement;
  panelHide: HTMLButtonElement;
  pillExpand: HTMLButtonElement;
  grips: HTMLButtonElement[];
  settingsPanel: HTMLElement;
  settingsReset: HTMLButtonElement;
  settingsClose: HTMLButtonElement;
  sliderOpacity: HTMLInputElement;
  sliderOpacityValue: HTMLElement;
  sliderBlur: HTMLInputElement;
  sliderBlurValue: HTMLElement;
  toggleMidia: HTMLInputElement;
  toggleCompliance: HTMLInputElement;
  transcriptAutoscroll: HTMLButtonElement;
  shareStatus: HTMLElement;
  complianceStatus: HTMLElement;
  consentToast: HTMLElement;
  consentToastText: HTMLElement;
  consentToastCopy: HTMLElement;
  // The live subtitles' caption line, outside the panel and never clicked.
  legenda: HTMLElement;
  legendaText: HTMLElement;
}

export interface PanelElements {
  panelBody: HTMLElement;
  panelNotices: HTMLElement;
  transcriptBody: HTMLElement;
  transcriptCopy: HTMLButtonElement;
  latencyIndicator: HTMLElement;
  responseBody: HTMLElement;
  autoToggle: HTMLButtonElement;
  pinnedSuggestion: HTMLElement;
  pinnedSuggestionText: HTMLElement;
  pinnedUnpin: HTMLButtonElement;
  uncertaintyBadge: HTMLElement;
  chipsRow: HTMLElement;
  chipCopy: HTMLButtonElement;
  chipPin: HTMLButtonElement;
  chipWhatsapp: HTMLButtonElement;
  chipOpenWhats: HTMLButtonElement;
  askInput: HTMLInputElement;
  dictationBtn: HTMLButtonElement;
  screenshotBtn: HTMLButtonElement;
  askSendBtn: HTMLButtonElement;
  entregaBody: HTMLElement;
  intentBar: HTMLElement;
  intentSelect: HTMLButtonElement;
  intentName: HTMLElement;
  intentPill: HTMLElement;
  intentMenu: HTMLElement;
  legendaToggle: HTMLButtonElement;
  langKnob: HTMLButtonElement;
  langMenu: HTMLElement;
}

export class MissingElementError extends Error {
  constructor(selector: string) {
    super(`elemento ausente na página do overlay: ${selector}`);
    this.name = "MissingElementError";
  }
}

function find<T extends Element>(scope: ParentNode, selector: string): T {
  const element = scope.querySelector<T>(selector);
  if (!element) throw new MissingElementError(selector);
  return element;
}

export function pageElements(doc: Document = document): PageElements {
  const byId = <T extends Element = HTMLElement>(id: string): T => find<T>(doc, `#${id}`);
  return {
    app: byId("app"),
    stealthBanner: byId("stealth-banner"),
    stealthBannerText: byId("stealth-banner-text"),
    stealthBannerAck: byId("stealth-banner-ack"),
    overlayStack: byId("overlay-stack"),
    mainPanel: byId("main-panel"),
    dragHandle: byId("drag-handle"),
    statusPill: find(doc, "#main-panel .status-pill"),
    sessionToggle: byId("session-toggle"),
    logoDot1: byId("logo-dot-1"),
    logoDot2: byId("logo-dot-2"),
    sessionTimer: byId("session-timer"),
    sessionEnd: byId("session-end"),
    pillDot: byId("pill-dot"),
    micCardVoce: byId("mic-card-voce"),
    micVoceStatus: byId("mic-voce-status"),
    micToggle: byId("mic-toggle"),
    micElesStatus: byId("mic-eles-status"),
    pillCredits: byId("pill-credits"),
    pillCompliance: byId("pill-compliance"),
    settingsToggle: byId("settings-toggle"),
    groupDuplicate: byId("group-duplicate"),
    panelCollapse: byId("panel-collapse"),
    groupExpand: byId("group-expand"),
    panelHide: byId("panel-hide"),
    pillExpand: byId("pill-expand"),
    grips: ["resize-grip-tl", "resize-grip-tr", "resize-grip-bl", "resize-grip"].map((id) => byId<HTMLButtonElement>(id)),
    settingsPanel: byId("settings-panel"),
    settingsReset: byId("settings-reset"),
    settingsClose: byId("settings-close"),
    sliderOpacity: byId("slider-opacity"),
    sliderOpacityValue: byId("slider-opacity-value"),
    sliderBlur: byId("slider-blur"),
    sliderBlurValue: byId("slider-blur-value"),
    toggleMidia: byId("toggle-midia"),
    toggleCompliance: byId("toggle-compliance"),
    transcriptAutoscroll: byId("transcript-autoscroll"),
    shareStatus: byId("share-status"),
    complianceStatus: byId("compliance-status"),
    consentToast: byId("consent-toast"),
    consentToastText: byId("consent-toast-text"),
    consentToastCopy: byId("consent-toast-copy"),
    legenda: byId("legenda"),
    legendaText: byId("legenda-text"),
  };
}

export function panelElements(root: HTMLElement): PanelElements {
  const byId = <T extends Element = HTMLElement>(id: string): T => find<T>(root, `#${id}`);
  return {
    panelBody: byId("panel-body"),
    panelNotices: byId("panel-notices"),
    transcriptBody: byId("transcript-body"),
    transcriptCopy: byId("transcript-copy"),
    latencyIndicator: byId("latency-indicator"),
    responseBody: byId("response-body"),
    autoToggle: byId("auto-toggle"),
    pinnedSuggestion: byId("pinned-suggestion"),
    pinnedSuggestionText: byId("pinned-suggestion-text"),
    pinnedUnpin: byId("pinned-unpin"),
    uncertaintyBadge: byId("uncertainty-badge"),
    chipsRow: byId("chips-row"),
    chipCopy: byId("chip-copy"),
    chipPin: byId("chip-pin"),
    chipWhatsapp: byId("chip-whatsapp"),
    chipOpenWhats: byId("chip-open-whats"),
    askInput: byId("ask-input"),
    dictationBtn: byId("dictation-btn"),
    screenshotBtn: byId("screenshot-btn"),
    askSendBtn: byId("ask-send-btn"),
    entregaBody: byId("entrega-body"),
    intentBar: byId("intent-bar"),
    intentSelect: byId("intent-select"),
    intentName: byId("intent-name"),
    intentPill: byId("intent-pill"),
    intentMenu: byId("intent-menu"),
    legendaToggle: byId("legenda-toggle"),
    langKnob: byId("lang-knob"),
    langMenu: byId("lang-menu"),
  };
}

export function gripCorner(grip: HTMLElement): GripCorner {
  const corner = grip.dataset.corner;
  return corner === "tl" || corner === "tr" || corner === "bl" ? corner : "br";
}
