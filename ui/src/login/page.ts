import type { GatewayClient } from "../gateway";
import { runBootSequence } from "./bootSequence";
import { runBrandTyping } from "./brandTyping";
import { loginDisplayName } from "./displayName";
import { loginElements } from "./elements";
import { brandTypingTimings } from "./motionTokens";
import { bootView, showFinalStep } from "./view";
import { wireWindowButtons } from "./windowButtons";

// Starts the wordmark, shows the final step and runs the boot sequence;
// resolves when that first run has ended, retries run on their own.
export function startLoginPage(client: GatewayClient, doc: Document = document): Promise<void> {
  const el = loginElements(doc);
  let typing = true;
  (doc.defaultView ?? window).addEventListener("beforeunload", () => {
    typing = false;
  });
  void runBrandTyping(el.typedName, brandTypingTimings(doc.documentElement), () => typing);
  wireWindowButtons(el);

  const view = bootView(el);
  el.bootRetry.addEventListener("click", () => {
    el.bootRetry.hidden = true;
    void runBootSequence(client, view);
  });
  showFinalStep(el, loginDisplayName());
  return runBootSequence(client, view);
}
