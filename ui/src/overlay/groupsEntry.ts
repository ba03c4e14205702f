import { inShell, invoke } from "../shell";

// The user's way to the groups list: the host builds its window hidden at
// start-up, and only this button in the settings popover shows it.
export function installGroupsEntry(doc: Document = document): void {
  const button = doc.getElementById("open-groups");
  if (!(button instanceof (doc.defaultView ?? window).HTMLButtonElement)) {
    throw new Error("elemento #open-groups ausente na página do overlay");
  }
  button.addEventListener("click", () => void openGroupsWindow(doc.defaultView ?? window));
}

async function openGroupsWindow(view: Window): Promise<void> {
  if (!inShell()) {
    console.info("[veloro] fora do aplicativo: a lista de grupos abre numa aba do navegador");
    view.open("grupos.html", "_blank");
    return;
  }
  try {
    await invoke("show_groups_window");
  } catch (error) {
    console.error("[veloro] falha ao abrir a janela de grupos:", error);
  }
}
