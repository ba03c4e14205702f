import { registerShortcut, type ShortcutEvent } from "../../shell";

export const ASK_SHORTCUT = "CommandOrControl+Space";
export const HIDE_SHORTCUT = "CommandOrControl+H";

export interface ShortcutActions {
  askAboutTranscript(): void;
  toggleHidden(): void;
}

export type RegisterShortcut = (accelerator: string, handler: (event: ShortcutEvent) => void) => Promise<unknown>;

// The two system-wide shortcuts, registered for the life of the page. They
// act on the press only; one that cannot be registered (another program
// holds the keys) leaves the other and the on-screen controls working.
export async function registerOverlayShortcuts(actions: ShortcutActions, register: RegisterShortcut = registerShortcut): Promise<void> {
  const table: [string, () => void][] = [
    [ASK_SHORTCUT, () => actions.askAboutTranscript()],
    [HIDE_SHORTCUT, () => actions.toggleHidden()],
  ];
  for (const [accelerator, action] of table) {
    try {
      await register(accelerator, (event) => {
        if (event.state === "Pressed") action();
      });
    } catch (error) {
      console.warn(`[veloro] falha ao registrar atalho ${accelerator}:`, error);
    }
  }
}
