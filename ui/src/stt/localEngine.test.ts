import { describe, expect, it } from "vitest";
import { LocalSttEngine, type LocalTranscription } from "./localEngine";
import type { TranscriptEvent } from "./transcriptEvent";

function deferredCalls() {
  const calls: ((result: LocalTranscription) => void)[] = [];
  const invokeLocal = () => new Promise<LocalTranscription>((resolve) => calls.push(resolve));
  return { calls, invokeLocal };
}

const block = { samples: new Int16Array(160), sampleRateHz: 16000 };
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("LocalSttEngine", () => {
  it("spans blocks by push order while their answers come in any order", async () => {
    const { calls, invokeLocal } = deferredCalls();
    const engine = new LocalSttEngine({ source: "system", invokeLocal });
    const events: TranscriptEvent[] = [];
    engine.onTranscript((e) => events.push(e));
    await engine.start();
    engine.pushAudio(block);
    engine.pushAudio(block);
    engine.pushAudio(block);
    calls[2]({ text: "três", confidence: 0.5, lang: "pt" });
    calls[0]({ text: "um", confidence: 0.9, lang: "es" });
    calls[1]({ text: "  ", confidence: 1 });
    await settle();
    expect(events.map((e) => [e.text, e.isFinal, e.startMs, e.endMs, e.lang])).toEqual([
      ["três", true, 2000, 3000, "pt"],
      ["um", true, 0, 1000, undefined],
    ]);
  });

  it("drops blocks pushed while stopped and answers that arrive after stop", async () => {
    const { calls, invokeLocal } = deferredCalls();
    const engine = new LocalSttEngine({ source: "mic", invokeLocal });
    const events: TranscriptEvent[] = [];
    engine.onTranscript((e) => events.push(e));
    engine.pushAudio(block);
    await engine.start();
    engine.pushAudio(block);
    await engine.stop();
    calls[0]({ text: "tarde demais", confidence: 1 });
    await settle();
    expect([calls.length, events.length]).toEqual([1, 0]);
  });
});
