import { beforeEach, describe, expect, it } from "vitest";
import { defaultPrefs, loadCompliance, loadPrefs } from "./prefs";

beforeEach(() => localStorage.clear());

const stored = (text: string) => localStorage.setItem("veloro_overlay_prefs", text);

describe("loadPrefs", () => {
  it("gives the defaults for the viewport when nothing is stored", () => {
    expect(loadPrefs(1920, 1080)).toEqual({ posX: 1524, posY: 20, op: 85, blur: 20, largura: 372, altura: 380 });
  });

  it.each([
    ["corrupt JSON", "{posX: 10"],
    ["null", "null"],
    ["a number", "42"],
    ["a string", '"prefs"'],
  ])("gives the defaults for stored %s", (_case, text) => {
    stored(text);
    expect(loadPrefs(1920, 1080)).toEqual(defaultPrefs(1920));
  });

  it("clamps the x position with the width already clamped to a smaller monitor", () => {
    stored('{"largura":5000}');
    expect(loadPrefs(1280, 800)).toMatchObject({ largura: 1256, posX: 8 });
  });

  it("keeps the 300 px minimum width on a 320 px viewport", () => {
    stored('{"op":50}');
    expect(loadPrefs(320, 800)).toMatchObject({ largura: 300, posX: 8, op: 50 });
  });

  it("clamps out-of-range values and replaces bad fields alone, keeping the good ones", () => {
    stored(JSON.stringify({ posX: 100, posY: -50, op: 10, blur: 45, largura: "400", altura: 500 }));
    expect(loadPrefs(1920, 1080)).toEqual({ posX: 100, posY: 8, op: 35, blur: 30, largura: 372, altura: 500 });
  });

  it("does not take a numeric string for a number", () => {
    stored('{"op":"90"}');
    expect(loadPrefs(1920, 1080).op).toBe(85);
  });

  it("treats a storage that throws as empty", () => {
    const broken = { getItem: () => { throw new DOMException("negado", "SecurityError"); } } as unknown as Storage;
    expect(loadPrefs(1920, 1080, broken)).toEqual(defaultPrefs(1920));
    expect(loadCompliance(broken)).toEqual({ on: false, activatedAt: null });
  });
});

describe("loadCompliance", () => {
  it.each([
    ["on with a time", "true", "2024-05-01T12:00:00.000Z", { on: true, activatedAt: "2024-05-01T12:00:00.000Z" }],
    ["on without a time", "true", null, { on: true, activatedAt: null }],
    ["off with a leftover time", "false", "2024-05-01T12:00:00.000Z", { on: false, activatedAt: null }],
    ["a flag other than \"true\"", "1", "2024-05-01T12:00:00.000Z", { on: false, activatedAt: null }],
  ])("reads consent %s", (_case, flag, ts, expected) => {
    localStorage.setItem("veloro_compliance_on", flag);
    if (ts !== null) localStorage.setItem("veloro_compliance_ts", ts);
    expect(loadCompliance()).toEqual(expected);
  });
});
