import { afterEach, describe, expect, it, vi } from "vitest";
import type { VeloroShell } from "../shell";
import { createSourceManager } from "./sourceManager";
import type { TranscriptEvent } from "./transcriptEvent";

afterEach(() => {
  delete window.__veloroShell;
});

describe("a source manager in local mode", () => {
  it("hands voiced blocks to the host's local recogniser and emits its text as finals", async () => {
    const invoke = vi.fn(async () => ({ text: "olá", confidence: 0.8, lang: "pt", isStub: false }));
    window.__veloroShell = { invoke, listen: vi.fn(), window: {} as VeloroShell["window"], registerShortcut: vi.fn() };
    const manager = createSourceManager({ sttToken: vi.fn() }, "mic", () => {});
    const events: TranscriptEvent[] = [];
    manager.onTranscript((e) => events.push(e));
    await manager.switchMode("local");
    manager.pushAudio(Int16Array.of(1000, -1000), "mic", 16000);
    await manager.start();
    manager.pushAudio(Int16Array.of(1000, -1000), "mic", 16000);
    await vi.waitFor(() => expect(events).toHaveLength(1));
    expect(invoke).toHaveBeenCalledExactlyOnceWith("stt_local_transcribe", { request: { pcm: [1000, -1000], sampleRateHz: 16000 } });
    expect(events[0].toData()).toEqual({ text: "olá", isFinal: true, source: "mic", confidence: 0.8, startMs: 0, endMs: 1000, lang: "pt" });
    await manager.stop();
  });
});
