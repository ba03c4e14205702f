import type { CorteMotivo } from "../gateway/types";
import { invoke } from "../shell";
import { CloudSttEngine, type StreamStatus } from "./cloudEngine";
import type { EngineTimers } from "./engineTimers";
import type { SttGateway } from "./meteredSession";
import { micLanguage } from "./language";
import { LocalSttEngine, type LocalTranscription } from "./localEngine";
import { TranscriptionManager } from "./manager";
import { browserWebSocket, type CreateSttSocket } from "./sttSocket";
import type { AudioChunk, TranscriptSource } from "./transcriptEvent";

export interface SourceManagerOptions {
  // Read when each cloud stream opens, so a start's profile reaches it.
  perfil?: () => string;
  createWebSocket?: CreateSttSocket;
  deepgramUrl?: string;
  invokeLocal?: (chunk: AudioChunk) => Promise<LocalTranscription>;
  timers?: EngineTimers;
  // Told of a cloud stream lost and opened again.
  onStatus?: (status: StreamStatus) => void;
}

const hostTranscribe = (chunk: AudioChunk): Promise<LocalTranscription> =>
  invoke("stt_local_transcribe", {
    request: { pcm: Array.from(chunk.samples), sampleRateHz: chunk.sampleRateHz },
  });

export function createSourceManager(
  gateway: SttGateway,
  source: TranscriptSource,
  onCorte: (motivo: CorteMotivo) => void,
  options: SourceManagerOptions = {},
): TranscriptionManager {
  return new TranscriptionManager((mode) => {
    if (mode !== "cloud") return new LocalSttEngine({ source, invokeLocal: options.invokeLocal ?? hostTranscribe });
    const engine = new CloudSttEngine({
      source,
      gateway,
      createWebSocket: options.createWebSocket ?? browserWebSocket,
      ...(options.deepgramUrl === undefined ? {} : { deepgramUrl: options.deepgramUrl }),
      ...(options.timers === undefined ? {} : { timers: options.timers }),
      perfil: options.perfil ?? "voz",
      // The computer's audio may be in any language; the user speaks theirs,
      // as the knob has it.
      ...(source === "mic" ? { language: () => micLanguage() } : {}),
    });
    engine.onCorte(onCorte);
    if (options.onStatus) engine.onStatus(options.onStatus);
    return engine;
  });
}
