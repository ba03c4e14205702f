import { ensureAccessToken, type GatewayClient } from "../gateway";
import type { CreditsResponse } from "../gateway/types";
import { connectionSet, creditsLabelSet, type OverlayStore } from "./store";

export interface Connection {
  ensureAuthenticated(options?: { forceRefresh?: boolean }): Promise<string>;
  refreshCredits(): Promise<void>;
}

export function creditsLabel(credits: CreditsResponse): string {
  const trial = credits.trialStt;
  if (trial && (trial.estado === "disponivel" || trial.estado === "parcial")) {
    return `teste grátis: ${Math.floor(trial.segundosRestantes / 60)} min`;
  }
  return `créditos ${credits.saldoAtual}`;
}

// The page's link to the gateway as the connection dot and credits pill
// show it. Concurrent callers share one token request.
export function createConnection(store: OverlayStore, client: GatewayClient | null, onCredits: (credits: CreditsResponse) => void): Connection {
  let pending: Promise<string> | null = null;

  const ensureAuthenticated = (options: { forceRefresh?: boolean } = {}): Promise<string> => {
    if (!client) return Promise.reject(new Error("sem cliente do gateway"));
    if (pending) return pending;
    store.dispatch(connectionSet("connecting"));
    pending = ensureAccessToken(client, options).then(
      (token) => {
        pending = null;
        store.dispatch(connectionSet("connected"));
        return token;
      },
      (error: unknown) => {
        pending = null;
        store.dispatch(connectionSet("disconnected"));
        throw error;
      },
    );
    return pending;
  };

  const refreshCredits = async (): Promise<void> => {
    if (!client) return;
    try {
      await ensureAuthenticated();
      const credits = await client.credits();
      store.dispatch(creditsLabelSet(creditsLabel(credits)));
      onCredits(credits);
    } catch {
      store.dispatch(creditsLabelSet("créditos —"));
    }
  };

  return { ensureAuthenticated, refreshCredits };
}
