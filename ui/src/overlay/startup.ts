import { inShell, invoke, listen } from "../shell";
import type { Connection } from "./connection";
import type { OverlayGate } from "./overlayGate";

// Sign-in and capture exclusion decide when the overlay appears; both can
// be known already (asked) or arrive later (events), in either order.
export async function startOverlay(gate: OverlayGate, connection: Connection): Promise<void> {
  if (!inShell()) {
    console.info("[veloro] página fora do aplicativo: comandos nativos não fazem nada e a sessão é só demonstração local");
    gate.acknowledge();
    gate.setSignedIn();
    return;
  }
  const authenticateThenCredits = () => void connection.refreshCredits();

  await listen<string>("stealth-ready", (state) => gate.applyStealthState(state));
  try {
    const state = await invoke("get_stealth_state");
    if (state) gate.applyStealthState(state);
  } catch (error) {
    console.error("[veloro] falha ao consultar stealth:", error);
  }
  await listen("login://complete", () => {
    gate.setSignedIn();
    authenticateThenCredits();
  });
  try {
    if (await invoke("is_logged_in")) gate.signedIn = true;
  } catch (error) {
    console.error("[veloro] falha ao consultar login:", error);
  }
  await gate.maybeShowOverlay();
  // The sign-in window registers this installation with the gateway. An
  // exchange from here before that, in this window's own web process, could
  // register a second device id on a fresh installation; until then the
  // sign-in's event above does it.
  if (gate.signedIn) authenticateThenCredits();
}
