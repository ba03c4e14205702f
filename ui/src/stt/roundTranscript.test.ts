import { describe, expect, it, vi } from "vitest";
import { RoundTranscript } from "./roundTranscript";
import { TranscriptEvent } from "./transcriptEvent";
import { TranscriptView } from "./transcriptView";

const partial = (text: string, confidence = 0.9) => TranscriptEvent.partial(text, "mic", confidence, 0, 500);
const final = (text: string, confidence = 0.9) => TranscriptEvent.final(text, "mic", confidence, 0, 900);

function round(body: HTMLElement | null) {
  const shown = vi.fn();
  const transcript = new RoundTranscript(new TranscriptView(body), () => 1_000, { echoDetected: () => {}, shown });
  return { transcript, shown };
}

describe("a round's transcript held as data", () => {
  it("builds the rolling transcript from the lines, with no panel to draw on", () => {
    const { transcript, shown } = round(null);
    transcript.take(partial("primeira frase"));
    transcript.take(final("primeira frase", 0.3));
    transcript.take(partial("  a segunda ficou pela metade ", 0.2));
    transcript.endRound();
    expect(transcript.rollingText()).toBe("você: primeira frase\nvocê: a segunda ficou pela metade");
    expect(shown).toHaveBeenCalledTimes(3);
  });

  it("draws each line once, rewritten in place, with the low-confidence mark outside the text", () => {
    const body = document.createElement("div");
    const { transcript } = round(body);
    transcript.take(partial("olá", 0.3));
    transcript.take(partial("olá pessoal", 0.3));
    transcript.endRound();
    const drawn = Array.from(body.children, (p) => [p.className, p.textContent]);
    expect(drawn).toEqual([["transcript-line transcript-line--final", "você olá pessoal ⚠"]]);
    expect(transcript.rollingText()).toBe("você: olá pessoal");
  });
});
