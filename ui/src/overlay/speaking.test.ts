import { describe, expect, it } from "vitest";
import type { SttBridge } from "../stt";
import { drawSpeaking, updateSpeakingIndicators, type SpeakingTargets, type SpeakingView } from "./speaking";
import { createOverlayStore, overlayState, sessionEnded, sessionStarted, type OverlayStore } from "./store";

function header(): SpeakingTargets {
  document.body.innerHTML = `
    <span id="d1"></span><span id="d2"></span>
    ${"<i class=v></i>".repeat(4)}${"<i class=e></i>".repeat(4)}
    <span id="vs"></span><span id="es"></span>`;
  const all = (s: string) => [...document.querySelectorAll<HTMLElement>(s)];
  return {
    logoDots: all("#d1, #d2"),
    voceBars: all(".v"),
    elesBars: all(".e"),
    voceStatus: document.getElementById("vs") as HTMLElement,
    elesStatus: document.getElementById("es") as HTMLElement,
  };
}

// The indicators as the page wires them: drawn on every change of the store
// and on every tick that changes nothing in it.
function indicators(store: OverlayStore) {
  const view: SpeakingView = { targets: header(), frame: null };
  const draw = () => drawSpeaking(overlayState(store), view);
  store.subscribe(draw);
  const tick = (stt: SttBridge, micEnabled: boolean, demoSpeaking: boolean, random?: () => number) =>
    updateSpeakingIndicators(store, view, draw, stt, micEnabled, demoSpeaking, random);
  return { targets: view.targets, tick };
}

const speakingSources = (sources: string[]) => ({ isSpeaking: (s: string) => sources.includes(s) }) as unknown as SttBridge;

describe("updateSpeakingIndicators", () => {
  it("jumps the bars of the source that speaks and leaves the other's", () => {
    const store = createOverlayStore({ viewportW: 1280, viewportH: 800 });
    store.dispatch(sessionStarted({ startedAtMs: 0 }));
    const { targets, tick } = indicators(store);
    tick(speakingSources(["system"]), true, false, () => 0.99);
    expect(targets.elesBars.map((b) => b.style.height)).toEqual(Array(4).fill("15px"));
    expect(targets.voceBars.map((b) => b.style.height)).toEqual(Array(4).fill("3px"));
    expect([targets.voceStatus.textContent, targets.elesStatus.textContent]).toEqual(["ao vivo", "ao vivo"]);
  });

  // Every write makes WebKit lay out and composite the panel again, nine
  // times a second for the whole meeting.
  it("writes nothing on a tick where nothing it shows changed", () => {
    const store = createOverlayStore({ viewportW: 1280, viewportH: 800 });
    const { targets, tick } = indicators(store);
    tick(speakingSources([]), false, false);
    const observer = new MutationObserver(() => {});
    observer.observe(document.body, { attributes: true, childList: true, characterData: true, subtree: true });
    tick(speakingSources([]), false, false);
    expect(observer.takeRecords()).toEqual([]);
    observer.disconnect();
    expect(targets.voceStatus.textContent).toBe("desligado");
  });

  it("follows the slice between ticks: the bars drop as soon as the round ends", () => {
    const store = createOverlayStore({ viewportW: 1280, viewportH: 800 });
    store.dispatch(sessionStarted({ startedAtMs: 0 }));
    const { targets, tick } = indicators(store);
    tick(speakingSources(["mic"]), true, false, () => 0.5);
    expect(targets.voceBars.map((b) => b.style.height)).toEqual(Array(4).fill("10px"));
    store.dispatch(sessionEnded());
    expect(targets.voceBars.map((b) => b.style.height)).toEqual(Array(4).fill("3px"));
    expect(targets.logoDots.map((d) => d.style.transform)).toEqual(Array(2).fill("translateY(0) scale(1)"));
    expect(targets.voceStatus.textContent).toBe("aguardando");
  });
});
