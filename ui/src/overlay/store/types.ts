export type SessionMode = "idle" | "record" | "paused";

export type ConnectionState = "connecting" | "connected" | "disconnected";

// Kept as the host sent it ("excluded", "degraded", "unsupported"); null until
// the host has reported once.
export type StealthState = string | null;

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
