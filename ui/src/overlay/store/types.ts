export type SessionMode = "idle" | "record" | "paused";

export type ConnectionState = "connecting" | "connected" | "disconnected";

import type { HostStealthState } from "../../shell";

// The host's capture-exclusion state, "unconfirmed" for any answer it is not
// known to give (never taken for protected); null until the host has
// reported once.
export type StealthState = HostStealthState | "unconfirmed" | null;

const HOST_STEALTH_STATES: readonly string[] = ["excluded", "degraded", "unsupported"] satisfies HostStealthState[];

export function stealthStateOf(reported: unknown): Exclude<StealthState, null> {
  return typeof reported === "string" && HOST_STEALTH_STATES.includes(reported) ? (reported as HostStealthState) : "unconfirmed";
}

// Lengths in CSS pixels of the overlay's viewport, which covers the monitor.
export interface OverlayPrefs {
  posX: number;
  posY: number;
  op: number;
  blur: number;
  largura: number;
  altura: number;
}

export interface Compliance {
  on: boolean;
  activatedAt: string | null;
}

export interface OverlayState {
  prefs: OverlayPrefs;
  ajustesOpen: boolean;
  collapsed: boolean;
  hidden: boolean;
  compliance: Compliance;
  session: { mode: SessionMode; startedAtMs: number | null };
  connection: ConnectionState;
  creditsLabel: string | null;
  speaking: { voce: boolean; eles: boolean };
  generation: { active: boolean; pinned: string | null };
  stealth: StealthState;
}
