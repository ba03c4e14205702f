export { inShell, type ShortcutEvent, type ShortcutState, type Unlisten, type VeloroShell } from "./bridge";
export { invoke, ShellCommandError, ShellUnavailableError } from "./commands";
export { listen } from "./events";
export { windowLabel, showWindow, hideWindow, minimizeWindow, closeWindow } from "./window";
export { registerShortcut, unregisterShortcut } from "./shortcuts";
export { desktopPlatform, type DesktopPlatform } from "./platform";
