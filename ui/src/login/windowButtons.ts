import { closeWindow, minimizeWindow } from "../shell";
import type { LoginElements } from "./elements";

// Outside the app the wrappers do nothing, so the buttons stay inert there.
export function wireWindowButtons(el: LoginElements): void {
  el.winMinimize.addEventListener("click", () => {
    minimizeWindow().catch((error: unknown) => console.error("[veloro] falha ao minimizar a janela:", error));
  });
  el.winClose.addEventListener("click", () => {
    closeWindow().catch((error: unknown) => console.error("[veloro] falha ao fechar a janela:", error));
  });
}
