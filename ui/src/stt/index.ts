export { TranscriptEvent, type AudioChunk, type TranscriptEventData, type TranscriptLang, type TranscriptSource } from "./transcriptEvent";
export { downmixToMono, floatToInt16, resampleLinear, sourceFromFrame, TARGET_SAMPLE_RATE_HZ } from "./conditioning";
export { DEFAULT_HANGOVER_MS, EnergyVad, rmsOf, type EnergyVadOptions } from "./vad";
export { languageFromUi, MIC_LANGUAGE_KEY, MIC_LANGUAGES, micLanguage, micLanguageOf, setMicLanguage, type MicLanguage } from "./language";
export type { SttEngine, TranscriptListener } from "./engine";
export { SttConnectionError, SttStartCancelledError, SttTokenError } from "./errors";
export { CloudSttEngine, type CloudSttEngineOptions, type StreamStatus } from "./cloudEngine";
export type { EngineTimers } from "./engineTimers";
export { GATEWAY_TIME_LIMITS_MS, type SttGateway } from "./meteredSession";
export { CLOSE_STREAM_WAIT_MS, KEEPALIVE_AFTER_MS, KEEPALIVE_TICK_MS } from "./providerStream";
export { RECONNECT_DELAYS_MS } from "./reconnectPolicy";
export { browserWebSocket, type CreateSttSocket, type SttSocket } from "./sttSocket";
export { buildListenUrl, KEEP_ALIVE_MESSAGE } from "./providerMessages";
export { authenticatedSttGateway, type EnsureToken } from "./authenticatedGateway";
export { LocalSttEngine, type LocalSttEngineOptions, type LocalTranscription } from "./localEngine";
export { TranscriptionManager } from "./manager";
export { createSourceManager } from "./sourceManager";
export { normalizeForEcho, wordOverlapRatio } from "./echo";
export { LONG_PAUSE_MARKER, speakerLabel } from "./rollingTranscript";
export {
  createSttBridge,
  setEchoDetectedHandler,
  type AudioFramePayload,
  type Perfil,
  type StreamStatusListener,
  type SttBridge,
  type SttStartOptions,
} from "./sttBridge";
export { statusNotice } from "./transcriptView";
export { CaptureLease, type CaptureHolder } from "./captureLease";
export { DICTATION_SILENCE_MS, DictationStream, type DictationEnd, type DictationEngine, type DictationListener, type DictationStreamOptions } from "./dictationStream";
