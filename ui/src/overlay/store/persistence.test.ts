import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { complianceSet, hiddenSet, prefsPatched } from "./slice";
import { createOverlayStore, overlayState } from "./store";

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

const saved = () => ({
  prefs: localStorage.getItem("veloro_overlay_prefs"),
  on: localStorage.getItem("veloro_compliance_on"),
  ts: localStorage.getItem("veloro_compliance_ts"),
});

const fresh = () => createOverlayStore({ viewportW: 1920, viewportH: 1080 });

describe("saving on change", () => {
  it("writes nothing at creation and everything at the first action, whichever it is", () => {
    const store = fresh();
    expect(saved()).toEqual({ prefs: null, on: null, ts: null });
    store.dispatch(hiddenSet(true));
    expect(saved()).toEqual({
      prefs: '{"posX":1524,"posY":20,"op":85,"blur":20,"largura":372,"altura":380}',
      on: "false",
      ts: null,
    });
  });

  it("writes nothing for an action that leaves the saved values as they were", () => {
    const store = fresh();
    store.dispatch(hiddenSet(true));
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    store.dispatch(hiddenSet(false));
    store.dispatch(prefsPatched({ posX: 1524.4 }));
    expect(setItem).not.toHaveBeenCalled();
    setItem.mockRestore();
  });

  it("rounds position and size to whole pixels, keeping opacity and blur, in a fixed key order", () => {
    const store = fresh();
    store.dispatch(prefsPatched({ altura: 300.5, largura: 400.2, posY: 30.4, posX: 10.6, op: 72.5, blur: 12.25 }));
    expect(saved().prefs).toBe('{"posX":11,"posY":30,"op":72.5,"blur":12.25,"largura":400,"altura":301}');
  });

  it("keeps consent and its time across a reload, and drops the time when consent goes off", () => {
    vi.useFakeTimers({ toFake: ["Date"], now: Date.parse("2024-05-01T12:00:00.123Z") });
    const store = fresh();
    store.dispatch(complianceSet(true));
    expect(saved()).toMatchObject({ on: "true", ts: "2024-05-01T12:00:00.123Z" });
    const reloaded = fresh();
    expect(overlayState(reloaded).compliance).toEqual({ on: true, activatedAt: "2024-05-01T12:00:00.123Z" });
    reloaded.dispatch(complianceSet(false));
    expect(saved()).toMatchObject({ on: "false", ts: null });
  });

  it("ignores a storage that throws and does not try the same values again", () => {
    const setItem = vi.fn(() => {
      throw new DOMException("cheio", "QuotaExceededError");
    });
    const broken = { getItem: () => null, setItem, removeItem: vi.fn() } as unknown as Storage;
    const store = createOverlayStore({ viewportW: 1920, viewportH: 1080, storage: broken });
    store.dispatch(prefsPatched({ posX: 500 }));
    expect(overlayState(store).prefs.posX).toBe(500);
    expect(setItem).toHaveBeenCalledOnce();
    store.dispatch(hiddenSet(true));
    expect(setItem).toHaveBeenCalledOnce();
  });
});

describe("the store at page load", () => {
  it("preloads the clamped stored prefs and falls back to 1200 × 800 for a viewport reported as 0", () => {
    localStorage.setItem("veloro_overlay_prefs", '{"posX":5000,"posY":5000}');
    const state = overlayState(createOverlayStore({ viewportW: 0, viewportH: 0 }));
    expect(state.prefs).toMatchObject({ posX: 1200 - (372 + 16), posY: 800 - 240 });
    expect(state.session).toEqual({ mode: "idle", startedAtMs: null });
  });
});
