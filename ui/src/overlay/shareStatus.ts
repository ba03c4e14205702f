import type { StealthState } from "./store";

export interface ShareStatus {
  text: string;
  className: string;
}

// What the footer says about screen sharing, by the host's capture-exclusion
// state; an unknown or missing state is still being checked.
export function shareStatus(state: StealthState): ShareStatus {
  switch (state) {
    case "excluded":
      return { text: "invisível no share", className: "footer-share" };
    case "degraded":
      return { text: "share: modo degradado", className: "footer-share footer-share--warn" };
    case "unsupported":
      return { text: "VISÍVEL no share", className: "footer-share footer-share--danger" };
    default:
      return { text: "verificando share…", className: "footer-share" };
  }
}
