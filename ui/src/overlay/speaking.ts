import type { SttBridge } from "../stt";
import { overlayState, speakingSet, type OverlayStore, type SessionMode } from "./store";

export const SPEAKING_REFRESH_MS = 110;

export interface SpeakingTargets {
  logoDots: HTMLElement[];
  voceBars: HTMLElement[];
  elesBars: HTMLElement[];
  voceStatus: HTMLElement;
  elesStatus: HTMLElement;
}

const STATUS: Record<SessionMode, string> = { record: "ao vivo", paused: "pausado", idle: "aguardando" };

function oneDecimal(v: number): string {
  return (Math.round(v * 10) / 10).toFixed(1);
}

// The header's live signs that someone is talking: the logo dots hop and
// each source's bars jump while its speech is being recognised.
export function updateSpeakingIndicators(
  store: OverlayStore,
  targets: SpeakingTargets,
  stt: SttBridge | null,
  micEnabled: boolean,
  demoSpeaking: boolean,
  random: () => number = Math.random,
): void {
  const { session, speaking } = overlayState(store);
  const recording = session.mode === "record";
  const voce = recording && (stt?.isSpeaking("mic") ?? false);
  // The demonstration outside the app plays their side of a conversation.
  const eles = recording && ((stt?.isSpeaking("system") ?? false) || demoSpeaking);
  if (voce !== speaking.voce || eles !== speaking.eles) store.dispatch(speakingSet({ voce, eles }));

  for (const dot of targets.logoDots) {
    put(dot.style, "transform",
      voce || eles ? `translateY(-${oneDecimal(0.5 + random() * 3.2)}px) scale(${(1 + random() * 0.28).toFixed(2)})` : "translateY(0) scale(1)");
  }
  const bars = (list: HTMLElement[], on: boolean) => {
    for (const bar of list) put(bar.style, "height", `${on ? 4 + Math.floor(random() * 12) : 3}px`);
  };
  bars(targets.voceBars, voce);
  bars(targets.elesBars, eles);
  setText(targets.voceStatus, micEnabled ? STATUS[session.mode] : "desligado");
  setText(targets.elesStatus, STATUS[session.mode]);
}

// Each tick writes only what changed: every write of a style or a text makes
// WebKit lay out, repaint and composite the panel again, and these run nine
// times a second from page load, panel shown or not.
function put(style: CSSStyleDeclaration, name: "transform" | "height", value: string): void {
  if (style[name] !== value) style[name] = value;
}

function setText(element: HTMLElement, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}
