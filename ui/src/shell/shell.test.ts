import { afterEach, describe, expect, it, vi } from "vitest";
import type { ShortcutEvent, VeloroShell } from "./bridge";
import {
  closeWindow,
  hideWindow,
  inShell,
  invoke,
  listen,
  minimizeWindow,
  registerShortcut,
  unregisterShortcut,
  ShellCommandError,
  ShellUnavailableError,
  showWindow,
  windowLabel,
} from "./index";

// Stands in for what the host injects; the host side is tested with the host.
function fakeShell() {
  const handlers = new Map<string, (payload: unknown) => void>();
  const shortcuts = new Map<string, (event: ShortcutEvent) => void>();
  const unlisten = vi.fn();
  const shell = {
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      if (command === "falha") throw "URL inválida para abertura externa";
      return { command, args };
    }),
    listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
      handlers.set(event, handler);
      return unlisten;
    }),
    window: {
      label: "overlay",
      show: vi.fn(async () => {}),
      hide: vi.fn(async () => {}),
      minimize: vi.fn(async () => {}),
      close: vi.fn(async () => {}),
    },
    registerShortcut: vi.fn(async (accelerator: string, handler: (event: ShortcutEvent) => void) => {
      shortcuts.set(accelerator, handler);
    }),
    unregisterShortcut: vi.fn(async (accelerator: string) => {
      shortcuts.delete(accelerator);
    }),
  } satisfies VeloroShell;
  return { shell, handlers, shortcuts, unlisten };
}

afterEach(() => {
  delete window.__veloroShell;
});

describe("inside the desktop shell", () => {
  it("invokes commands with their arguments, an empty object by default", async () => {
    const { shell } = fakeShell();
    window.__veloroShell = shell;
    expect(inShell()).toBe(true);
    await expect(invoke("open_external", { url: "https://veloro.app" })).resolves.toEqual({
      command: "open_external",
      args: { url: "https://veloro.app" },
    });
    await expect(invoke("start_session")).resolves.toEqual({ command: "start_session", args: {} });
  });

  it("turns the host's error string into a ShellCommandError carrying that text", async () => {
    window.__veloroShell = fakeShell().shell;
    // @ts-expect-error a name the host does not know, which it refuses
    const failure = await invoke("falha").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ShellCommandError);
    expect(failure).toMatchObject({ message: "URL inválida para abertura externa", command: "falha" });
  });

  it("delivers event payloads and hands back the host's unlisten", async () => {
    const { shell, handlers, unlisten } = fakeShell();
    window.__veloroShell = shell;
    const received: { ok: boolean }[] = [];
    const stop = await listen<{ ok: boolean }>("login://complete", (payload) => received.push(payload));
    handlers.get("login://complete")?.({ ok: true });
    expect(received).toEqual([{ ok: true }]);
    await stop();
    expect(unlisten).toHaveBeenCalledOnce();
  });

  it("drives the page's own window", async () => {
    const { shell } = fakeShell();
    window.__veloroShell = shell;
    expect(windowLabel()).toBe("overlay");
    await Promise.all([showWindow(), hideWindow(), minimizeWindow(), closeWindow()]);
    for (const op of [shell.window.show, shell.window.hide, shell.window.minimize, shell.window.close]) {
      expect(op).toHaveBeenCalledOnce();
    }
  });

  it("registers global shortcuts whose handler sees pressed and released, and unregisters them", async () => {
    const { shell, shortcuts } = fakeShell();
    window.__veloroShell = shell;
    const states: string[] = [];
    await expect(registerShortcut("Ctrl+Enter", (e) => states.push(e.state))).resolves.toBe(true);
    shortcuts.get("Ctrl+Enter")?.({ state: "Pressed" });
    shortcuts.get("Ctrl+Enter")?.({ state: "Released" });
    expect(states).toEqual(["Pressed", "Released"]);
    await expect(unregisterShortcut("Ctrl+Enter")).resolves.toBe(true);
    expect(shortcuts.has("Ctrl+Enter")).toBe(false);
  });
});

describe("in an ordinary browser", () => {
  it("refuses host commands with ShellUnavailableError", async () => {
    expect(inShell()).toBe(false);
    await expect(invoke("start_session")).rejects.toBeInstanceOf(ShellUnavailableError);
  });

  it("skips listening, window calls and shortcuts without failing", async () => {
    const stop = await listen("stealth-ready", () => {});
    await stop();
    expect(windowLabel()).toBeNull();
    await Promise.all([showWindow(), hideWindow(), minimizeWindow(), closeWindow()]);
    await expect(registerShortcut("Ctrl+Enter", () => {})).resolves.toBe(false);
    await expect(unregisterShortcut("Ctrl+Enter")).resolves.toBe(false);
  });
});
