import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TranscriptEvent } from "../../stt";
import { pageElements } from "../elements";
import { PanelList } from "../panels";
import { CAPTION_HOLD_MS, Subtitles } from "./subtitles";

const markup = readFileSync(resolve(import.meta.dirname, "../../../index.html"), "utf8");

function setup() {
  document.documentElement.innerHTML = markup;
  const page = pageElements();
  const panel = new PanelList(page.mainPanel, null).main;
  const listeners = new Set<(event: TranscriptEvent) => void>();
  const round = { recording: true };
  const subtitles = new Subtitles({
    panel,
    caption: page.legenda,
    captionText: page.legendaText,
    recording: () => round.recording,
    onTranscript: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  });
  subtitles.install();
  const say = (event: TranscriptEvent) => listeners.forEach((l) => l(event));
  return { page, panel, round, subtitles, say };
}

describe("live subtitles", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("show what the others say while a round records, each partial replacing the last, outside the panel and never clicked", () => {
    const { page, panel, say } = setup();
    expect(panel.el.legendaToggle.title).not.toMatch(/em breve/);
    say(TranscriptEvent.partial("antes de ligar", "system", 0.9, 0, 100));
    expect(page.legenda.hidden).toBe(true);
    panel.el.legendaToggle.click();
    expect(panel.el.legendaToggle.textContent).toBe("Legenda ao vivo · ligada");
    say(TranscriptEvent.partial("o prazo", "system", 0.9, 0, 100));
    say(TranscriptEvent.final("o prazo é sexta", "system", 0.9, 0, 300));
    say(TranscriptEvent.final("eu falei isso", "mic", 0.9, 0, 300));
    expect(page.legenda.hidden).toBe(false);
    expect(page.legenda.textContent).toBe("o prazo é sexta");
    expect(page.overlayStack.contains(page.legenda)).toBe(false);
    expect(page.legenda.closest("[data-interactive]")).toBeNull();
    vi.advanceTimersByTime(CAPTION_HOLD_MS);
    expect(page.legenda.hidden).toBe(true);
  });

  it("say nothing while the round is paused, and go with the switch", () => {
    const { page, panel, round, say, subtitles } = setup();
    panel.el.legendaToggle.click();
    say(TranscriptEvent.partial("um", "system", 0.9, 0, 100));
    subtitles.clear();
    round.recording = false;
    say(TranscriptEvent.partial("dois", "system", 0.9, 0, 100));
    expect(page.legenda.hidden).toBe(true);
    round.recording = true;
    say(TranscriptEvent.partial("três", "system", 0.9, 0, 100));
    panel.el.legendaToggle.click();
    expect([page.legenda.hidden, page.legenda.textContent]).toEqual([true, ""]);
  });
});
