import type { EventEmitter } from "node:events";

export const DEFAULT_MODEL: "veloro-standin";

export interface LanguageOptions {
  /** Pause after each chunk, in ms (0: none). */
  wordDelayMs: number;
  /** Words in each content chunk; Infinity sends the answer whole. */
  wordsPerChunk: number;
  /** Replaces the honest description as the answer. */
  answer?: string;
}

export interface LanguageStandInOptions extends Partial<LanguageOptions> {
  host?: string;
  port?: number;
  /** The Bearer key it accepts; random when absent. */
  apiKey?: string;
  /** The model ids it serves; others get 404 model_not_found. */
  models?: string[];
  /** A standing plan for every request no added plan serves. */
  plan?: Plan;
  /** false: `requests` stays empty (a long-running stand-in keeps no history). */
  record?: boolean;
}

/** One of fail, stall and cut; serves `count` requests (1) after letting `skip` (0) through. */
export type Plan = (
  | { fail: 400 | 401 | 429 | 500 | 503; retryAfter?: number }
  | { stall: "first"; ms?: number }
  | { stall: "mid"; afterChunks?: number; ms?: number }
  | { cut: number }
) & { count?: number; skip?: number };

export interface ChatMessage {
  role: "system" | "developer" | "user" | "assistant" | "tool";
  content: string | { type: string; text?: string }[] | null;
}

export interface RequestRecord {
  model: string;
  messages: ChatMessage[];
  stream: boolean;
  cancelled: boolean;
  completed: boolean;
}

export interface LanguageStandIn {
  port: number;
  origin: string;
  /** http://host:port/v1, the client's baseURL. */
  baseUrl: string;
  apiKey: string;
  models: string[];
  options: LanguageOptions;
  plans: { add(plan: Plan): void; always(plan: Plan | undefined): void; pending: unknown[] };
  requests: RequestRecord[];
  /** "request" (record), "stalled" (record, chunks sent), "cancelled" (record). */
  events: EventEmitter;
  close(): Promise<void>;
}

export function startLanguageStandIn(options?: LanguageStandInOptions): Promise<LanguageStandIn>;
export function answerFor(messages: ChatMessage[]): string;
