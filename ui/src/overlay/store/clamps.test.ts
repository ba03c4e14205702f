import { describe, expect, it } from "vitest";
import { clampBlur, clampHeight, clampOpacity, clampPosX, clampPosY, clampWidth } from "./clamps";

describe("clamps", () => {
  it.each([
    ["opacity below 35", clampOpacity(34.9), 35],
    ["opacity at 35", clampOpacity(35), 35],
    ["opacity at 100", clampOpacity(100), 100],
    ["opacity above 100", clampOpacity(100.1), 100],
    ["blur below 0", clampBlur(-1), 0],
    ["blur at 30", clampBlur(30), 30],
    ["blur above 30", clampBlur(31), 30],
    ["width below 300", clampWidth(299, 1280), 300],
    ["width at viewport - 24", clampWidth(1256, 1280), 1256],
    ["width above viewport - 24", clampWidth(1257, 1280), 1256],
    ["width on a viewport narrower than 324", clampWidth(500, 320), 300],
    ["height below 220", clampHeight(219, 800), 220],
    ["height at viewport - 120", clampHeight(680, 800), 680],
    ["height above viewport - 120", clampHeight(681, 800), 680],
    ["height on a viewport lower than 340", clampHeight(400, 300), 220],
    ["x left of 8", clampPosX(7, 372, 1280), 8],
    ["x at viewport - (width + 16)", clampPosX(892, 372, 1280), 892],
    ["x past viewport - (width + 16)", clampPosX(893, 372, 1280), 892],
    ["x with a panel wider than the viewport allows", clampPosX(100, 1300, 1280), 8],
    ["y above 8", clampPosY(7, 800), 8],
    ["y at viewport - 240", clampPosY(560, 800), 560],
    ["y past viewport - 240", clampPosY(561, 800), 560],
    ["y on a viewport lower than 248", clampPosY(100, 200), 8],
  ])("%s", (_case, actual, expected) => {
    expect(actual).toBe(expected);
  });
});
