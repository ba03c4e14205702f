import { createSlice, type PayloadAction } from "@reduxjs/toolkit";
import { defaultPrefs } from "./prefs";
import type { ConnectionState, OverlayPrefs, OverlayState, StealthState } from "./types";

// Only used when a store is made without preloaded state; the page always
// preloads. posX 24 matches the style sheet's fallback for the stack.
const initialState: OverlayState = {
  prefs: { posX: 24, posY: 20, op: 85, blur: 20, largura: 372, altura: 380 },
  ajustesOpen: false,
  collapsed: false,
  hidden: false,
  compliance: { on: false, activatedAt: null },
  session: { mode: "idle", startedAtMs: null },
  connection: "connecting",
  creditsLabel: null,
  speaking: { voce: false, eles: false },
  generation: { active: false, pinned: null },
  stealth: null,
};

// Reducers take values as given: callers clamp before they dispatch.
export const overlay = createSlice({
  name: "overlay",
  initialState,
  reducers: {
    prefsPatched(state, action: PayloadAction<Partial<OverlayPrefs>>) {
      for (const [key, value] of Object.entries(action.payload) as [keyof OverlayPrefs, number | undefined][]) {
        if (value !== undefined) state.prefs[key] = value;
      }
    },
    prefsReset(state, action: PayloadAction<{ viewportW: number }>) {
      state.prefs = defaultPrefs(action.payload.viewportW);
    },
    ajustesToggled(state) {
      state.ajustesOpen = !state.ajustesOpen;
    },
    collapsedSet(state, action: PayloadAction<boolean>) {
      state.collapsed = action.payload;
      if (action.payload) state.ajustesOpen = false;
    },
    hiddenSet(state, action: PayloadAction<boolean>) {
      state.hidden = action.payload;
    },
    // The clock is read when the action is made, keeping the reducer pure.
    complianceSet: {
      reducer(state, action: PayloadAction<{ on: boolean; activatedAt: string | null }>) {
        state.compliance = action.payload;
      },
      prepare(on: boolean) {
        return { payload: { on, activatedAt: on ? new Date().toISOString() : null } };
      },
    },
    // Also resumes a paused round, with the start moved forward by the pause.
    sessionStarted(state, action: PayloadAction<{ startedAtMs: number }>) {
      state.session = { mode: "record", startedAtMs: action.payload.startedAtMs };
    },
    sessionEnded(state) {
      state.session = { mode: "idle", startedAtMs: null };
      state.speaking = { voce: false, eles: false };
    },
    sessionPaused(state) {
      state.session.mode = "paused";
      state.speaking = { voce: false, eles: false };
    },
    connectionSet(state, action: PayloadAction<ConnectionState>) {
      state.connection = action.payload;
    },
    creditsLabelSet(state, action: PayloadAction<string | null>) {
      state.creditsLabel = action.payload;
    },
    speakingSet(state, action: PayloadAction<{ voce: boolean; eles: boolean }>) {
      state.speaking = action.payload;
    },
    generationActiveSet(state, action: PayloadAction<boolean>) {
      state.generation.active = action.payload;
    },
    pinnedSet(state, action: PayloadAction<string | null>) {
      state.generation.pinned = action.payload;
    },
    stealthSet(state, action: PayloadAction<Exclude<StealthState, null>>) {
      state.stealth = action.payload;
    },
  },
});

export const {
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
} = overlay.actions;
