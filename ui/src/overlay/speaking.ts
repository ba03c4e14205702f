import type { SttBridge } from "../stt";
import { setText } from "./liveText";
import { overlayState, speakingSet, type OverlayState, type OverlayStore, type SessionMode } from "./store";

export const SPEAKING_REFRESH_MS = 110;

export interface SpeakingTargets {
  logoDots: HTMLElement[];
  voceBars: HTMLElement[];
  elesBars: HTMLElement[];
  voceStatus: HTMLElement;
  elesStatus: HTMLElement;
}

// What a tick reads outside the slice: whether the microphone is on, and the
// random draws (each in [0, 1)) the dots and bars jump by. It is held until
// the next tick, so that any redraw in between shows the same frame.
export interface SpeakingFrame {
  micEnabled: boolean;
  dots: { lift: number; grow: number }[];
  voceBars: number[];
  elesBars: number[];
}

// The indicators' elements and the latest tick's frame (none before the
// first tick, when the page's own markup shows).
export interface SpeakingView {
  targets: SpeakingTargets;
  frame: SpeakingFrame | null;
}

const STATUS: Record<SessionMode, string> = { record: "ao vivo", paused: "pausado", idle: "aguardando" };

function oneDecimal(v: number): string {
  return (Math.round(v * 10) / 10).toFixed(1);
}

// The header's live signs that someone is talking: the logo dots hop and
// each source's bars jump while its speech is being recognised. A tick
// writes its frame, then has the page drawn: through `speakingSet` when who
// speaks changed, else through `redraw`.
export function updateSpeakingIndicators(
  store: OverlayStore,
  view: SpeakingView,
  redraw: () => void,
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
  const draws = (n: number, on: boolean) => Array.from({ length: n }, () => (on ? random() : 0));
  view.frame = {
    micEnabled,
    dots: view.targets.logoDots.map(() => (voce || eles ? { lift: random(), grow: random() } : { lift: 0, grow: 0 })),
    voceBars: draws(view.targets.voceBars.length, voce),
    elesBars: draws(view.targets.elesBars.length, eles),
  };
  if (voce !== speaking.voce || eles !== speaking.eles) store.dispatch(speakingSet({ voce, eles }));
  else redraw();
}

// Draws the latest frame as the slice says who speaks; called by
// `renderOverlay`.
export function drawSpeaking(s: OverlayState, view: SpeakingView): void {
  const { targets, frame } = view;
  if (!frame) return;
  const { voce, eles } = s.speaking;
  targets.logoDots.forEach((dot, i) => {
    const { lift, grow } = frame.dots[i] ?? { lift: 0, grow: 0 };
    put(dot.style, "transform",
      voce || eles ? `translateY(-${oneDecimal(0.5 + lift * 3.2)}px) scale(${(1 + grow * 0.28).toFixed(2)})` : "translateY(0) scale(1)");
  });
  const bars = (list: HTMLElement[], draws: number[], on: boolean) => {
    list.forEach((bar, i) => put(bar.style, "height", `${on ? 4 + Math.floor((draws[i] ?? 0) * 12) : 3}px`));
  };
  bars(targets.voceBars, frame.voceBars, voce);
  bars(targets.elesBars, frame.elesBars, eles);
  setText(targets.voceStatus, frame.micEnabled ? STATUS[s.session.mode] : "desligado");
  setText(targets.elesStatus, STATUS[s.session.mode]);
}

// Each tick writes only what changed: every write of a style or a text makes
// WebKit lay out, repaint and composite the panel again, and these run nine
// times a second from page load, panel shown or not.
function put(style: CSSStyleDeclaration, name: "transform" | "height", value: string): void {
  if (style[name] !== value) style[name] = value;
}

