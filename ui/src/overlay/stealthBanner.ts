import { desktopPlatform, type DesktopPlatform } from "../shell";
import type { StealthState } from "./store";

export type BannerSeverity = "warning" | "error";

export interface StealthMessage {
  severity: BannerSeverity;
  text: string;
}

const DEGRADED =
  "Proteção de captura em modo degradado: o overlay aparece como um retângulo vazio em gravações/compartilhamento de tela, mas não é totalmente invisível. Atualize o Windows para a versão 2004 (build 19041) ou superior para invisibilidade real.";
const UNSUPPORTED =
  "Este sistema operacional não garante que o overlay fique invisível em capturas de tela. No macOS 15 (Sequoia) ou superior, o Zoom/Google Meet/Microsoft Teams podem capturar esta janela normalmente durante o compartilhamento de tela.";
// X11 and Wayland have no way to keep a window out of a capture.
export const UNSUPPORTED_LINUX =
  "No Linux (X11 e Wayland) não há como esconder uma janela das capturas: qualquer programa que grave ou compartilhe a tela — Zoom, Google Meet, Microsoft Teams, OBS — vê este painel. Oculte o overlay (ctrl+h) antes de compartilhar a tela.";
export const UNCONFIRMED =
  "Não consegui confirmar a proteção de captura: trate o overlay como visível em gravações e compartilhamentos de tela.";

// The warning a capture-exclusion state calls for; none only when the window
// is really kept out of captures.
export function stealthMessage(state: StealthState, platform: DesktopPlatform = desktopPlatform()): StealthMessage | null {
  if (state === "excluded") return null;
  if (state === "degraded") return { severity: "warning", text: DEGRADED };
  if (state === "unsupported") return { severity: "error", text: platform === "linux" ? UNSUPPORTED_LINUX : UNSUPPORTED };
  return { severity: "error", text: UNCONFIRMED };
}
