import { ListenerSet } from "../events/listenerSet";
import type { SttEngine, TranscriptListener } from "./engine";
import { TranscriptEvent, type AudioChunk, type TranscriptSource } from "./transcriptEvent";

export interface LocalTranscription {
  text: string;
  confidence: number;
  lang?: string | null;
}

export interface LocalSttEngineOptions {
  source: TranscriptSource;
  invokeLocal: (chunk: AudioChunk) => Promise<LocalTranscription>;
  chunkDurationMs?: number;
}

// Hands every block to the host's on-device recogniser. Calls overlap, so
// each block's span is fixed when it is pushed, not when its answer comes.
export class LocalSttEngine implements SttEngine {
  private readonly listeners = new ListenerSet<[TranscriptEvent]>();
  private readonly source: TranscriptSource;
  private readonly invokeLocal: LocalSttEngineOptions["invokeLocal"];
  private readonly chunkDurationMs: number;
  private elapsedMs = 0;
  private running = false;

  constructor(options: LocalSttEngineOptions) {
    this.source = options.source;
    this.invokeLocal = options.invokeLocal;
    this.chunkDurationMs = options.chunkDurationMs ?? 1000;
  }

  async start(): Promise<void> {
    this.running = true;
    this.elapsedMs = 0;
  }

  async stop(): Promise<void> {
    this.running = false;
  }

  onTranscript(listener: TranscriptListener): () => void {
    return this.listeners.add(listener);
  }

  pushAudio(chunk: AudioChunk): void {
    if (!this.running) return;
    const startMs = this.elapsedMs;
    const endMs = startMs + this.chunkDurationMs;
    this.elapsedMs = endMs;
    this.invokeLocal(chunk).then(
      (result) => {
        if (!this.running || typeof result.text !== "string" || result.text.trim() === "") return;
        const lang = result.lang === "pt" || result.lang === "en" ? result.lang : undefined;
        const event = TranscriptEvent.final(result.text, this.source, result.confidence ?? 0, startMs, endMs, lang);
        this.listeners.emit(event);
      },
      () => {},
    );
  }
}
