import { describe, expect, it } from "vitest";
import { dragPosition, expandedGeometry, fitToViewport, resizeGeometry } from "./geometry";

const FULL_HD = { width: 1920, height: 1080 };

describe("moving and sizing the panel", () => {
  it.each([
    ["a drag past the right edge", dragPosition({ x: 5000, y: 50 }, { x: 10, y: 10 }, 372, FULL_HD), { posX: 1532, posY: 40 }],
    ["a drag past the top left", dragPosition({ x: -20, y: -20 }, { x: 10, y: 10 }, 372, FULL_HD), { posX: 8, posY: 8 }],
    ["a drag below the bottom", dragPosition({ x: 500, y: 5000 }, { x: 0, y: 0 }, 372, FULL_HD), { posX: 500, posY: 840 }],
  ])("%s stops at the clamp", (_, got, want) => expect(got).toEqual(want));

  it.each([
    ["top left grows and keeps the bottom right", "tl", -50, -30, { largura: 422, altura: 410, posX: 50, posY: 70 }],
    ["bottom right grows in place", "br", 50, 30, { largura: 422, altura: 410, posX: 100 }],
    ["top right moves only the top", "tr", 20, -10, { largura: 392, altura: 390, posX: 100, posY: 90 }],
    ["bottom left moves only the left", "bl", -20, 10, { largura: 392, altura: 390, posX: 80 }],
  ] as const)("resizing from %s", (_, corner, dx, dy, want) => {
    expect(resizeGeometry({ posX: 100, posY: 100, largura: 372, altura: 380 }, corner, dx, dy, FULL_HD)).toEqual(want);
  });

  it("a narrowing at the minimum width leaves the left edge where it was", () => {
    expect(resizeGeometry({ posX: 100, posY: 100, largura: 300, altura: 380 }, "tl", 40, 0, FULL_HD)).toMatchObject({ largura: 300, posX: 100 });
  });

  it("expands to the screen less its margins, where the clamps win", () => {
    expect(expandedGeometry(FULL_HD)).toEqual({ largura: 1896, altura: 960, posX: 8, posY: 12 });
  });

  it("fits a panel saved on a larger screen into a smaller one", () => {
    expect(fitToViewport({ posX: 1524, posY: 900, largura: 1896, altura: 960 }, { width: 1280, height: 720 })).toEqual({
      largura: 1256,
      altura: 600,
      posX: 8,
      posY: 480,
    });
  });
});
