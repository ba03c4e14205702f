// Shared by page tests: a host bridge in the overlay window whose commands
// all answer through `answer`, which the test can then inspect.
import { vi } from "vitest";
import type { VeloroShell } from "./bridge";

export function installAnsweringShell(answer: () => Promise<unknown>) {
  const invoke = vi.fn(answer);
  const nothing = async () => {};
  const shell: VeloroShell = {
    invoke,
    listen: async () => () => {},
    window: { label: "overlay", show: nothing, hide: nothing, minimize: nothing, close: nothing },
    registerShortcut: nothing,
  };
  window.__veloroShell = shell;
  return invoke;
}
