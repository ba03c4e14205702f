import { shellBridge, type ShortcutEvent } from "./bridge";

// System-wide shortcuts exist only in the installed app; in a browser the
// registration is skipped and reports whether it took place.
export async function registerShortcut(accelerator: string, handler: (event: ShortcutEvent) => void): Promise<boolean> {
  const shell = shellBridge();
  if (!shell) return false;
  await shell.registerShortcut(accelerator, handler);
  return true;
}

export async function unregisterShortcut(accelerator: string): Promise<boolean> {
  const shell = shellBridge();
  if (!shell?.unregisterShortcut) return false;
  await shell.unregisterShortcut(accelerator);
  return true;
}
