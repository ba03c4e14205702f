export { stealthStateOf, type ConnectionState, type OverlayPrefs, type OverlayState, type SessionMode, type StealthState } from "./types";
export {
  overlay,
  prefsPatched,
  prefsReset,
  ajustesToggled,
  collapsedSet,
  hiddenSet,
  complianceSet,
  sessionStarted,
  sessionEnded,
  sessionPaused,
  connectionSet,
  creditsLabelSet,
  speakingSet,
  generationActiveSet,
  pinnedSet,
  stealthSet,
} from "./slice";
export { clampOpacity, clampBlur, clampWidth, clampHeight, clampPosX, clampPosY } from "./clamps";
export { defaultPrefs, loadPrefs, loadCompliance } from "./prefs";
export { createOverlayStore, overlayState, type OverlayStore } from "./store";
