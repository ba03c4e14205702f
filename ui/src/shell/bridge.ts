// The page side of the host bridge. The host injects `window.__veloroShell`
// at document start, and only into windows that show one of our own pages;
// this file is the one place that reads it, so every other module asks
// `shellBridge()` and gets `undefined` in an ordinary browser.

export type ShortcutState = "Pressed" | "Released";

export interface ShortcutEvent {
  state: ShortcutState;
}

export type Unlisten = () => void | Promise<void>;

export interface ShellWindow {
  readonly label: string;
  show(): Promise<void>;
  hide(): Promise<void>;
  minimize(): Promise<void>;
  close(): Promise<void>;
}

export interface VeloroShell {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  readonly window: ShellWindow;
  registerShortcut(accelerator: string, handler: (event: ShortcutEvent) => void): Promise<void>;
  // Offered by the desktop host beyond the bridge's core; absent elsewhere.
  unregisterShortcut?(accelerator: string): Promise<void>;
}

declare global {
  interface Window {
    __veloroShell?: VeloroShell;
  }
}

export function shellBridge(): VeloroShell | undefined {
  return typeof window === "undefined" ? undefined : window.__veloroShell;
}

export function inShell(): boolean {
  return shellBridge() !== undefined;
}
