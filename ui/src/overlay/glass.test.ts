import { afterEach, describe, expect, it, vi } from "vitest";
import type { VeloroShell } from "../shell";
import { fitGlassToRenderer, SOFTWARE_RENDERING_CLASS } from "./glass";

afterEach(() => {
  vi.restoreAllMocks();
  delete window.__veloroShell;
  document.documentElement.className = "";
});

function installShell(answer: () => Promise<unknown>) {
  const shell: VeloroShell = {
    invoke: vi.fn(answer),
    listen: async () => () => {},
    window: { label: "overlay", show: async () => {}, hide: async () => {}, minimize: async () => {}, close: async () => {} },
    registerShortcut: async () => {},
  };
  window.__veloroShell = shell;
  return shell.invoke;
}

describe("the glass follows how the machine draws", () => {
  it.each([
    [true, true],
    [false, false],
  ])("software rendering %s marks the page %s", async (software, marked) => {
    const invoke = installShell(async () => software);
    await fitGlassToRenderer(document.documentElement);
    expect(invoke).toHaveBeenCalledWith("is_software_rendering", {});
    expect(document.documentElement.classList.contains(SOFTWARE_RENDERING_CLASS)).toBe(marked);
  });

  it("keeps the glass, and says why, when the host cannot tell", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    installShell(async () => {
      throw "falhou";
    });
    await fitGlassToRenderer(document.documentElement);
    expect(document.documentElement.classList.contains(SOFTWARE_RENDERING_CLASS)).toBe(false);
    expect(console.error).toHaveBeenCalledTimes(1);
  });
});
