import type { StealthState } from "./store";

export interface ShareStatus {
  text: string;
  className: string;
}

// What the footer says about screen sharing, by the host's capture-exclusion
// state; a missing state is still being checked, an unconfirmed one is not
// known to protect anything.
export function shareStatus(state: StealthState): ShareStatus {
  switch (state) {
    case null:
      return { text: "verificando share…", className: "footer-share" };
    case "excluded":
      return { text: "invisível no share", className: "footer-share" };
    case "degraded":
      return { text: "share: modo degradado", className: "footer-share footer-share--warn" };
    case "unsupported":
      return { text: "VISÍVEL no share", className: "footer-share footer-share--danger" };
    case "unconfirmed":
      return { text: "share: proteção não confirmada", className: "footer-share footer-share--warn" };
  }
}
