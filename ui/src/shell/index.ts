export { inShell, type ShortcutEvent, type ShortcutState, type Unlisten, type VeloroShell } from "./bridge";
export type { CommandAnswer, CommandArgs, CommandName, Commands, HostStealthState, InteractiveRect } from "./commandMap";
export { invoke, ShellCommandError, ShellUnavailableError } from "./commands";
export { listen } from "./events";
export { windowLabel, showWindow, hideWindow, minimizeWindow, closeWindow } from "./window";
export { registerShortcut, unregisterShortcut } from "./shortcuts";
export { desktopPlatform, type DesktopPlatform } from "./platform";
