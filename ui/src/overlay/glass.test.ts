import { afterEach, describe, expect, it, vi } from "vitest";
import { installAnsweringShell } from "../shell/testShell";
import { fitGlassToRenderer, SOFTWARE_RENDERING_CLASS } from "./glass";

afterEach(() => {
  vi.restoreAllMocks();
  delete window.__veloroShell;
  document.documentElement.className = "";
});

describe("the glass follows how the machine draws", () => {
  it.each([
    [true, true],
    [false, false],
  ])("software rendering %s marks the page %s", async (software, marked) => {
    const invoke = installAnsweringShell(async () => software);
    await fitGlassToRenderer(document.documentElement);
    expect(invoke).toHaveBeenCalledWith("is_software_rendering", {});
    expect(document.documentElement.classList.contains(SOFTWARE_RENDERING_CLASS)).toBe(marked);
  });

  it("keeps the glass, and says why, when the host cannot tell", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    installAnsweringShell(async () => {
      throw "falhou";
    });
    await fitGlassToRenderer(document.documentElement);
    expect(document.documentElement.classList.contains(SOFTWARE_RENDERING_CLASS)).toBe(false);
    expect(console.error).toHaveBeenCalledTimes(1);
  });
});
