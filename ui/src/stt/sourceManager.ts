import type { CorteMotivo } from "../gateway/types";
import { invoke } from "../shell";
import { browserWebSocket, CloudSttEngine, type CreateSttSocket, type SttGateway } from "./cloudEngine";
import { languageFromUi } from "./language";
import { LocalSttEngine, type LocalTranscription } from "./localEngine";
import { TranscriptionManager } from "./manager";
import type { AudioChunk, TranscriptSource } from "./transcriptEvent";

export interface SourceManagerOptions {
  // Read when each cloud stream opens, so a start's profile reaches it.
  perfil?: () => string;
  createWebSocket?: CreateSttSocket;
  deepgramUrl?: string;
  invokeLocal?: (chunk: AudioChunk) => Promise<LocalTranscription>;
}

const hostTranscribe = (chunk: AudioChunk): Promise<LocalTranscription> =>
  invoke<LocalTranscription>("stt_local_transcribe", {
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
      perfil: options.perfil ?? "voz",
      // The computer's audio may be in any language; the user speaks theirs.
      ...(source === "mic" ? { language: () => languageFromUi() } : {}),
    });
    engine.onCorte(onCorte);
    return engine;
  });
}
