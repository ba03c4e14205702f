// What travels on the provider's socket: the listen URL, the keep-alive,
// and its results read as transcript events.
import { TranscriptEvent, type TranscriptLang, type TranscriptSource } from "./transcriptEvent";

// The provider's end-of-utterance gap, in audio time.
export const UTTERANCE_END_MS = 1000;

// Keeps a stream open while no audio is sent; the provider answers nothing.
export const KEEP_ALIVE_MESSAGE = JSON.stringify({ type: "KeepAlive" });

// Asks the provider to finish the audio it holds: its last results, then a
// `Metadata` summary, then its own close.
export const CLOSE_STREAM_MESSAGE = JSON.stringify({ type: "CloseStream" });

export function buildListenUrl(endpoint: string, language: string, sampleRateHz: number, perfil: string): string {
  const query = new URLSearchParams([
    ["model", "nova-3"],
    ["language", language],
    ["encoding", "linear16"],
    ["sample_rate", String(sampleRateHz)],
    ["interim_results", "true"],
    ["smart_format", "true"],
    // Media keeps talking over short gaps; waiting longer gives whole sentences.
    ["endpointing", perfil === "midia" ? "500" : "300"],
    ["no_delay", "true"],
    ["utterance_end_ms", String(UTTERANCE_END_MS)],
  ]);
  return `${endpoint}?${query.toString()}`;
}

interface ProviderAlternative {
  transcript?: unknown;
  confidence?: unknown;
  languages?: unknown;
}

export interface ProviderMessage {
  type?: unknown;
  start?: unknown;
  duration?: unknown;
  is_final?: unknown;
  channel?: { alternatives?: ProviderAlternative[] };
}

const numberOr0 = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

function langOf(languages: unknown): TranscriptLang | undefined {
  const first: unknown = Array.isArray(languages) ? languages[0] : undefined;
  if (typeof first !== "string") return undefined;
  const lower = first.toLowerCase();
  if (lower.startsWith("pt")) return "pt";
  if (lower.startsWith("en")) return "en";
  return undefined;
}

export function eventFromResult(message: ProviderMessage, source: TranscriptSource): TranscriptEvent | null {
  const alternative = message.channel?.alternatives?.[0];
  const text = alternative?.transcript;
  if (typeof text !== "string" || text.trim() === "") return null;
  const start = numberOr0(message.start);
  const end = start + numberOr0(message.duration);
  const make = message.is_final === true ? TranscriptEvent.final : TranscriptEvent.partial;
  return make(text, source, numberOr0(alternative?.confidence), Math.round(start * 1000), Math.round(end * 1000), langOf(alternative?.languages));
}
