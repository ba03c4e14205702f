import { AuthError, clearAccessToken, ensureAccessToken, type GatewayClient } from "../gateway";
import { inShell, invoke } from "../shell";
import { wait } from "./wait";

export interface BootView {
  progress(percent: number, label: string): void;
  showRetry(): void;
}

export const FAILED_LABEL = "não foi possível conectar";
export const SIMULATED_LABEL = "início simulado fora do aplicativo";

async function stages(client: GatewayClient, view: BootView, shell: boolean): Promise<void> {
  view.progress(8, "conectando ao gateway…");
  await ensureAccessToken(client);
  view.progress(38, "ativando créditos grátis…");
  await client.credits();
  view.progress(70, "carregando modelos locais…");
  await wait(420);
  view.progress(100, "pronto");
  await wait(380);
  if (shell) {
    await invoke("login_complete");
  } else {
    console.info("[veloro] fora do aplicativo: login_complete não foi enviado");
    view.progress(100, SIMULATED_LABEL);
  }
}

// A restarted gateway has forgotten the tokens it issued while the stored
// one still looks valid for up to an hour: without one fresh exchange every
// start in that hour would fail.
async function stagesRecoveringOnce(client: GatewayClient, view: BootView, shell: boolean): Promise<void> {
  try {
    await stages(client, view, shell);
  } catch (error) {
    if (!(error instanceof AuthError)) throw error;
    console.warn("[veloro] token recusado pelo gateway, nova troca:", error);
    clearAccessToken();
    await stages(client, view, shell);
  }
}

// Never rejects: a failure ends on the retry link inside the app, and on a
// simulated start in an ordinary browser.
export async function runBootSequence(client: GatewayClient, view: BootView): Promise<void> {
  const shell = inShell();
  try {
    await stagesRecoveringOnce(client, view, shell);
  } catch (error) {
    if (!shell) {
      console.info("[veloro] fora do aplicativo: início simulado apesar da falha:", error);
      view.progress(100, SIMULATED_LABEL);
      return;
    }
    console.error("[veloro] falha no boot do login:", error);
    // So that the retry starts with a fresh exchange.
    if (error instanceof AuthError) clearAccessToken();
    view.progress(0, FAILED_LABEL);
    view.showRetry();
  }
}
