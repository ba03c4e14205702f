import type { AudioChunk, TranscriptEvent } from "./transcriptEvent";

export type TranscriptListener = (event: TranscriptEvent) => void;

// What a transcription manager drives: the cloud stream or the host's local
// recogniser.
export interface SttEngine {
  start(): Promise<void>;
  pushAudio(chunk: AudioChunk): void;
  stop(): Promise<void>;
  onTranscript(listener: TranscriptListener): () => void;
}
