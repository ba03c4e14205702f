import { describe, expect, it } from "vitest";
import type { SttBridge } from "../stt";
import { updateSpeakingIndicators, type SpeakingTargets } from "./speaking";
import { createOverlayStore, sessionStarted } from "./store";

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

const speakingSources = (sources: string[]) => ({ isSpeaking: (s: string) => sources.includes(s) }) as unknown as SttBridge;

describe("updateSpeakingIndicators", () => {
  it("jumps the bars of the source that speaks and leaves the other's", () => {
    const store = createOverlayStore({ viewportW: 1280, viewportH: 800 });
    store.dispatch(sessionStarted({ startedAtMs: 0 }));
    const targets = header();
    updateSpeakingIndicators(store, targets, speakingSources(["system"]), true, false, () => 0.99);
    expect(targets.elesBars.map((b) => b.style.height)).toEqual(Array(4).fill("15px"));
    expect(targets.voceBars.map((b) => b.style.height)).toEqual(Array(4).fill("3px"));
    expect([targets.voceStatus.textContent, targets.elesStatus.textContent]).toEqual(["ao vivo", "ao vivo"]);
  });

  // Every write makes WebKit lay out and composite the panel again, nine
  // times a second for the whole meeting.
  it("writes nothing on a tick where nothing it shows changed", () => {
    const store = createOverlayStore({ viewportW: 1280, viewportH: 800 });
    const targets = header();
    updateSpeakingIndicators(store, targets, speakingSources([]), false, false);
    const observer = new MutationObserver(() => {});
    observer.observe(document.body, { attributes: true, childList: true, characterData: true, subtree: true });
    updateSpeakingIndicators(store, targets, speakingSources([]), false, false);
    expect(observer.takeRecords()).toEqual([]);
    observer.disconnect();
    expect(targets.voceStatus.textContent).toBe("desligado");
  });
});
