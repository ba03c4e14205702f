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

// The warning a capture-exclusion state calls for; none when the window is
// really kept out of captures.
export function stealthMessage(state: StealthState): StealthMessage | null {
  if (state === "degraded") return { severity: "warning", text: DEGRADED };
  if (state === "unsupported") return { severity: "error", text: UNSUPPORTED };
  return null;
}
