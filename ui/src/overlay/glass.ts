import { invoke } from "../shell";

// On the page's root element where the machine draws on its processor alone.
export const SOFTWARE_RENDERING_CLASS = "software-rendering";

// The panel's frosted glass filters whatever lies behind it, again at every
// frame the page composites. On the overlay that is the transparent sheet:
// nothing for the filter to change, while on a machine without a graphics
// device each of a round's frames (the speaking bars step every 110 ms) costs
// a tenth of a second of the processor for it. There the panel keeps its
// tinted glass and drops the filter.
export async function fitGlassToRenderer(root: HTMLElement): Promise<void> {
  try {
    root.classList.toggle(SOFTWARE_RENDERING_CLASS, await invoke("is_software_rendering"));
  } catch (error) {
    console.error("[veloro] não foi possível saber se esta máquina desenha sem placa de vídeo:", error);
  }
}
