import { COMPLIANCE_ON_KEY, COMPLIANCE_TS_KEY, PREFS_KEY } from "./storageKeys";
import type { OverlayState } from "./types";

// The part of the state that outlives the page.
export interface PersistSnapshot {
  prefsJson: string;
  complianceOn: boolean;
  complianceTs: string | null;
}

// Whole pixels for placement and size, so a drag that moves by fractions
// writes nothing; opacity and blur are kept as set.
export function persistSnapshot(state: OverlayState): PersistSnapshot {
  const { posX, posY, op, blur, largura, altura } = state.prefs;
  const prefs = { posX: Math.round(posX), posY: Math.round(posY), op, blur, largura: Math.round(largura), altura: Math.round(altura) };
  return { prefsJson: JSON.stringify(prefs), complianceOn: state.compliance.on, complianceTs: state.compliance.activatedAt };
}

const sameSnapshot = (a: PersistSnapshot, b: PersistSnapshot): boolean =>
  a.prefsJson === b.prefsJson && a.complianceOn === b.complianceOn && a.complianceTs === b.complianceTs;

function write(snapshot: PersistSnapshot, storage: Storage | undefined): void {
  try {
    const target = storage ?? window.localStorage;
    target.setItem(PREFS_KEY, snapshot.prefsJson);
    target.setItem(COMPLIANCE_ON_KEY, String(snapshot.complianceOn));
    if (typeof snapshot.complianceTs === "string" && snapshot.complianceTs !== "") {
      target.setItem(COMPLIANCE_TS_KEY, snapshot.complianceTs);
    } else {
      target.removeItem(COMPLIANCE_TS_KEY);
    }
  } catch {
    // Full or unavailable storage: the page goes on with the state in memory.
  }
}

// Returns the listener to subscribe. The first call always writes, so the
// stored values are brought to the clamped ones the page actually shows.
export function persistOnChange(getState: () => OverlayState, storage?: Storage): () => void {
  let last: PersistSnapshot | null = null;
  return () => {
    const next = persistSnapshot(getState());
    if (last !== null && sameSnapshot(last, next)) return;
    // Remembered even when the write fails, so a broken storage is not
    // hammered with the same values on every action.
    last = next;
    write(next, storage);
  };
}
