import type { EventEmitter } from "node:events";

export interface Fault {
  /** "POST" unless given; a websocket's upgrade is a "GET". */
  method?: string;
  /** ":name" matches any one segment, as in /v1/stt/sessions/:id/heartbeat. */
  path: string;
  /** Answered in the gateway's error shape. */
  status?: 401 | 402 | 429 | 503;
  /** With 429: the Retry-After header and retryAfterSegundos. */
  retryAfter?: number;
  /** Never answered; "held" is emitted. */
  hang?: boolean;
  /** Held this long, then passed on; with stallAfterEvents, how long the stream is held. */
  stallMs?: number;
  /** Passed on, its answer's stream held after this many server-sent events (for stallMs, or until the caller goes). */
  stallAfterEvents?: number;
  count?: number;
  skip?: number;
}

export class FaultError extends Error {}

export class FaultPlan {
  pending: Required<Pick<Fault, "method" | "path" | "count" | "skip">>[];
  /** "held" {method, path} */
  events: EventEmitter;
  add(fault: Fault): void;
  clear(): void;
}

export function faultFrom(body: unknown): Fault;

export interface WatchedSocket {
  /** Counts from 1 in the order the sockets opened. */
  id: number;
  path: string;
}

/**
 * "answer" {method, path, status, body} for each JSON answer passed on whole (body: its JSON, or null);
 * "socket" (WatchedSocket) when a websocket opens through the proxy, "close" (WatchedSocket) when it ends;
 * "message" {id, path, from: "client" | "server", data} for each of its text messages.
 */
export type Traffic = EventEmitter;

export interface FaultProxy {
  port: number;
  origin: string;
  /** origin + "/v1", what the app's gatewayBaseUrl takes. */
  baseUrl: string;
  wsOrigin: string;
  target: string;
  faults: FaultPlan;
  traffic: Traffic;
  /** Cuts the websockets open on `path` as a lost network would (no close frame); answers how many. */
  sever(path: string): number;
  close(): Promise<void>;
}

export function startFaultProxy(options: { target: string; host?: string; port?: number }): Promise<FaultProxy>;
