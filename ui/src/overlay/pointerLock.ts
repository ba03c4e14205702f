import { inShell, invoke } from "../shell";

// While locked the host keeps the window taking the pointer even where no
// region is reported, so a fast drag cannot slip out from under the panel.
export function setPointerLock(locked: boolean): void {
  if (!inShell()) return;
  invoke("set_pointer_lock", { locked }).catch(() => {});
}

export function installPointerLock(win: Window, stack: HTMLElement): void {
  // Capture phase: the lock is on before any handler of the pressed element runs.
  stack.addEventListener("pointerdown", () => setPointerLock(true), { capture: true });
  win.addEventListener("pointerup", () => setPointerLock(false));
  win.addEventListener("pointercancel", () => setPointerLock(false));
  win.addEventListener("blur", () => setPointerLock(false));
}
