import { describe, expect, it } from "vitest";
import {
  ajustesToggled,
  collapsedSet,
  complianceSet,
  overlay,
  prefsPatched,
  prefsReset,
  sessionEnded,
  sessionPaused,
  sessionStarted,
  speakingSet,
} from "./slice";
import type { OverlayState } from "./types";

const reduce = (state: OverlayState, ...actions: Parameters<typeof overlay.reducer>[1][]) => actions.reduce(overlay.reducer, state);
const initial = overlay.getInitialState();

describe("overlay reducers", () => {
  it("names every action after the slice", () => {
    expect(prefsPatched({}).type).toBe("overlay/prefsPatched");
  });

  it("closes the settings popover when collapsing and does not reopen it when expanding", () => {
    const collapsed = reduce(initial, ajustesToggled(), collapsedSet(true));
    expect(collapsed).toMatchObject({ collapsed: true, ajustesOpen: false });
    expect(reduce(collapsed, collapsedSet(false))).toMatchObject({ collapsed: false, ajustesOpen: false });
  });

  it("keeps the start time through a pause and clears it at the end, silencing both sources", () => {
    const speaking = reduce(initial, sessionStarted({ startedAtMs: 1_000 }), speakingSet({ voce: true, eles: true }));
    const paused = reduce(speaking, sessionPaused());
    expect([paused.session, paused.speaking]).toEqual([{ mode: "paused", startedAtMs: 1_000 }, { voce: false, eles: false }]);
    const ended = reduce(reduce(paused, sessionStarted({ startedAtMs: 4_000 }), speakingSet({ voce: true, eles: false })), sessionEnded());
    expect([ended.session, ended.speaking]).toEqual([{ mode: "idle", startedAtMs: null }, { voce: false, eles: false }]);
  });

  it("copies only the given prefs, without clamping, and resets to the viewport's defaults", () => {
    const patched = reduce(initial, prefsPatched({ op: 5, posX: -40 }));
    expect(patched.prefs).toEqual({ ...initial.prefs, op: 5, posX: -40 });
    expect(reduce(patched, prefsReset({ viewportW: 1280 })).prefs).toEqual({ posX: 884, posY: 20, op: 85, blur: 20, largura: 372, altura: 380 });
  });

  it("stamps consent with the time the action was made, in UTC with milliseconds", () => {
    const action = complianceSet(true);
    expect(action.payload.activatedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(reduce(initial, action).compliance).toEqual({ on: true, activatedAt: action.payload.activatedAt });
    expect(reduce(initial, action, complianceSet(false)).compliance).toEqual({ on: false, activatedAt: null });
  });
});
