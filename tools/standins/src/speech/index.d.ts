import type { EventEmitter } from "node:events";

export interface Timers {
  setTimeout(handler: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface SpeechStandInOptions {
  host?: string;
  /** 0 (the default) picks a free port. */
  port?: number;
  /** The operator's key for the grant and the "token" subprotocol; random when absent. */
  apiKey?: string;
  /** The clock of the 10 s idle close. */
  timers?: Timers;
  /** The clock of grant lifetimes and of openedAt/closedAt. */
  now?: () => number;
  /** false: closed connections are forgotten (a long-running stand-in keeps no history). */
  record?: boolean;
}

export interface Word {
  word: string;
  start: number;
  end: number;
  confidence: number;
  punctuated_word: string;
}

export interface ResultsMessage {
  type: "Results";
  channel_index: [number, number];
  duration: number;
  start: number;
  is_final: boolean;
  speech_final: boolean;
  from_finalize: boolean;
  channel: { alternatives: { transcript: string; confidence: number; words: Word[]; languages?: string[] }[] };
  metadata: { request_id: string; model_info: { name: string; version: string; arch: string }; model_uuid: string };
}

export interface UtteranceEndMessage {
  type: "UtteranceEnd";
  channel: [number, number];
  last_word_end: number;
}

export interface SpeechStartedMessage {
  type: "SpeechStarted";
  channel: [number, number];
  timestamp: number;
}

export interface MetadataMessage {
  type: "Metadata";
  transaction_key: "deprecated";
  request_id: string;
  sha256: string;
  created: string;
  duration: number;
  channels: number;
  models: string[];
  model_info: Record<string, { name: string; version: string; arch: string }>;
}

export type ServerMessage = ResultsMessage | UtteranceEndMessage | SpeechStartedMessage | MetadataMessage;

export interface ScriptStep {
  /** Waits until this many binary messages have arrived. */
  afterAudio?: number;
  /** An object is sent as JSON, a string as it is. */
  send?: ServerMessage | Record<string, unknown> | string;
  close?: { code?: number; reason?: string };
}

export interface ConnectionAuth {
  scheme: "token" | "bearer";
  /** The grant's access token, for a bearer connection. */
  token?: string;
}

export interface Connection extends EventEmitter {
  id: number;
  query: Record<string, string>;
  protocols: string[];
  auth: ConnectionAuth;
  audioMessages: number;
  audioBytes: number;
  keepAlives: number;
  /** Text messages that were none of KeepAlive, Finalize and CloseStream. */
  textMessages: string[];
  sent: (ServerMessage | Record<string, unknown> | string)[];
  openedAt: number;
  closedAt: number | null;
  closed: { code: number; reason: string } | null;
  waitForAudio(count: number): Promise<number>;
  waitForKeepAlives(count: number): Promise<number>;
  waitForSent(match: (message: ScriptStep["send"]) => boolean): Promise<ScriptStep["send"] | undefined>;
  waitForClose(): Promise<{ code: number; reason: string }>;
  drop(code: number, reason: string): void;
  /** The audio received so far as 16-bit samples; empty once closed. */
  audio(): Int16Array;
}

export interface SpeechStandIn {
  port: number;
  origin: string;
  /** ws://host:port/v1/listen */
  url: string;
  apiKey: string;
  connections: Connection[];
  events: EventEmitter;
  useScript(steps: ScriptStep[]): void;
  readonly pendingScripts: number;
  nextConnection(index?: number): Promise<Connection>;
  close(): Promise<void>;
}

export const IDLE_TIMEOUT_MS: number;
export const IDLE_CLOSE: { code: 1011; reason: "NET-0001" };
export const DEFAULT_TTL_SECONDS: number;

export function startSpeechStandIn(options?: SpeechStandInOptions): Promise<SpeechStandIn>;
export function isScriptStep(step: unknown): step is ScriptStep;
export function results(options?: {
  transcript?: string;
  isFinal?: boolean;
  speechFinal?: boolean;
  fromFinalize?: boolean;
  start?: number;
  duration?: number;
  confidence?: number;
  languages?: string[];
  words?: Word[];
  channels?: number;
  requestId?: string;
  model?: string;
}): ResultsMessage;
export function utteranceEnd(lastWordEnd?: number, channels?: number): UtteranceEndMessage;
export function speechStarted(timestamp: number, channels?: number): SpeechStartedMessage;
export function metadata(options: { requestId: string; sha256: string; created: string; duration: number; channels: number; model?: string }): MetadataMessage;
/** "[fala detectada — 2,4 s]", with "…" before the bracket while interim. */
export function speechMarker(seconds: number, interim?: boolean): string;
