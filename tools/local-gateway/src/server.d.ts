// Types for the tests (in this package and in ui/) that start the gateway
// in-process.

export interface StandInTimers {
  setTimeout(handler: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ChatOptions {
  chatWordDelayMs: number;
  chatWordsPerChunk: number;
  chatAnswer?: string;
}

export interface LocalGatewayOptions {
  port?: number;
  host?: string;
  credential?: string;
  now?: () => number;
  accessTokenTtlSec?: number;
  sttTokenTtlSec?: number;
  heartbeatSec?: number;
  trialSeconds?: number;
  initialCredits?: number;
  chatWordDelayMs?: number;
  // Words sent in each streamed chat chunk (1); Infinity sends the answer whole.
  chatWordsPerChunk?: number;
  // An answer every chat gets instead of the demonstration one.
  chatAnswer?: string;
  // The clock of the speech stand-in's 10 s idle close.
  timers?: StandInTimers;
  // Where access tokens are kept over a restart; none keeps nothing.
  dataDir?: string;
  maxActiveGroups?: number;
}

export interface Account {
  deviceId: string;
  saldo: number;
  trialTotal: number;
  trialUsed: number;
  bought: boolean;
}

export interface ScriptStep {
  afterAudio?: number;
  send?: object | string;
  close?: { code?: number; reason?: string };
}

export interface SpeechConnection {
  readonly id: number;
  readonly query: Record<string, string>;
  readonly protocols: string[];
  readonly sessionId: string;
  readonly audioMessages: number;
  readonly audioBytes: number;
  readonly keepAlives: number;
  readonly textMessages: string[];
  readonly sent: unknown[];
  // On the gateway's clock (its `now` option).
  readonly openedAt: number;
  readonly closedAt: number | null;
  readonly closed: { code: number; reason: string } | null;
  waitUntil(done: () => boolean): Promise<void>;
  waitForAudio(count: number): Promise<number>;
  waitForKeepAlives(count: number): Promise<number>;
  waitForClose(): Promise<{ code: number; reason: string }>;
  // Closes the stream from the provider's side.
  drop(code: number, reason: string): void;
  audio(): Int16Array;
}

export interface SpeechStandIn {
  readonly connections: SpeechConnection[];
  useScript(steps: ScriptStep[]): void;
  nextConnection(index?: number): Promise<SpeechConnection>;
}

export interface Fault {
  method?: string;
  // ":name" segments match any one segment.
  path: string;
  status?: 401 | 402 | 429 | 503;
  hang?: boolean;
  // Held this long, then answered as usual.
  stallMs?: number;
  count?: number;
  skip?: number;
  retryAfter?: number;
}

export interface FaultPlan {
  add(fault: Fault): void;
  // "held" is emitted with { method, path } for every call left unanswered.
  readonly events: import("node:events").EventEmitter;
}

export interface SttSession {
  id: string;
  deviceId: string;
  secondsConsumed: number;
  ended: boolean;
}

export interface GatewayState {
  readonly accounts: Map<string, Account>;
  readonly accessTokens: Map<string, { deviceId: string; expiresAt: number }>;
  readonly sessions: Map<string, SttSession>;
}

export interface Group {
  readonly id: string;
  readonly nome: string;
  readonly creditos: number;
  readonly arquivado: boolean;
  readonly codigo: string | null;
  readonly resultados: { kind: string; titulo: string; texto: string }[];
}

export interface GroupBook {
  readonly groups: Map<string, Group>;
}

export interface TabAudioPage {
  readonly token: string | null;
  readonly grupos: string[] | null;
  readonly subscribed: boolean;
  readonly received: unknown[];
}

export interface TabAudioHub {
  readonly pages: Set<TabAudioPage>;
  // Resolves once `check()` holds, checked after every subscription, result
  // and tab that comes or goes.
  until(check: () => boolean): Promise<void>;
}

export interface LocalGateway {
  readonly port: number;
  readonly origin: string;
  readonly baseUrl: string;
  readonly sttUrl: string;
  readonly state: GatewayState;
  readonly speech: SpeechStandIn;
  readonly groups: GroupBook;
  readonly tabAudio: TabAudioHub;
  readonly options: ChatOptions;
  readonly faults: FaultPlan;
  close(): Promise<void>;
}

export function startLocalGateway(options?: LocalGatewayOptions): Promise<LocalGateway>;

export function results(fields: {
  transcript: string;
  isFinal?: boolean;
  start?: number;
  duration?: number;
  confidence?: number;
  languages?: string[];
}): object;

export function utteranceEnd(lastWordEnd?: number): object;
