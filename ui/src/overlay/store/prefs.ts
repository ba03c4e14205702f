import { clampBlur, clampHeight, clampOpacity, clampPosX, clampPosY, clampWidth } from "./clamps";
import { COMPLIANCE_ON_KEY, COMPLIANCE_TS_KEY, PREFS_KEY } from "./storageKeys";
import type { Compliance, OverlayPrefs } from "./types";

// The stack's default width plus its 24 px margin from the right edge.
const DEFAULT_RIGHT_OFFSET = 396;

export function defaultPrefs(viewportW: number): OverlayPrefs {
  return { posX: Math.max(12, viewportW - DEFAULT_RIGHT_OFFSET), posY: 20, op: 85, blur: 20, largura: 372, altura: 380 };
}

// Storage may be switched off or refuse access; that reads as nothing stored.
function readKey(key: string, storage: Storage | undefined): string | null {
  try {
    return (storage ?? window.localStorage).getItem(key);
  } catch {
    return null;
  }
}

function parseStored(text: string | null): unknown {
  try {
    return JSON.parse(text ?? "null");
  } catch {
    return null;
  }
}

const finiteOr = (value: unknown, fallback: number): number =>
  typeof value === "number" && Number.isFinite(value) ? value : fallback;

// Clamped to the viewport at hand, so a panel saved on a larger monitor never
// opens off screen; each bad field falls back alone.
export function loadPrefs(viewportW: number, viewportH: number, storage?: Storage): OverlayPrefs {
  const d = defaultPrefs(viewportW);
  const stored = parseStored(readKey(PREFS_KEY, storage));
  if (typeof stored !== "object" || stored === null) return d;
  const field = (key: keyof OverlayPrefs): number => finiteOr((stored as Record<string, unknown>)[key], d[key]);
  const largura = clampWidth(field("largura"), viewportW);
  return {
    posX: clampPosX(field("posX"), largura, viewportW),
    posY: clampPosY(field("posY"), viewportH),
    op: clampOpacity(field("op")),
    blur: clampBlur(field("blur")),
    largura,
    altura: clampHeight(field("altura"), viewportH),
  };
}

// The stored time is taken as it is: it only dates the consent for display.
export function loadCompliance(storage?: Storage): Compliance {
  const on = readKey(COMPLIANCE_ON_KEY, storage) === "true";
  return { on, activatedAt: on ? readKey(COMPLIANCE_TS_KEY, storage) : null };
}
