import { shellBridge } from "./bridge";

// The page's own host window. Outside the shell there is no such window:
// the label is null and the operations do nothing.
export function windowLabel(): string | null {
  return shellBridge()?.window.label ?? null;
}

export async function showWindow(): Promise<void> {
  await shellBridge()?.window.show();
}

export async function hideWindow(): Promise<void> {
  await shellBridge()?.window.hide();
}

export async function minimizeWindow(): Promise<void> {
  await shellBridge()?.window.minimize();
}

export async function closeWindow(): Promise<void> {
  await shellBridge()?.window.close();
}
