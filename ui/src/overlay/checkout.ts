import type { GatewayClient } from "../gateway";
import { inShell, invoke } from "../shell";
import type { Connection } from "./connection";
import type { Notices } from "./notices";

export const CHECKOUT_SKU = "creditos-2990";
export const WATCH_PERIOD_MS = 5000;
export const WATCH_GIVE_UP_MS = 600_000;

const WINDOW_UNPROTECTED =
  "Janela de pagamento aberta. Atenção: a proteção anti-captura está degradada neste sistema — se você estiver compartilhando a tela, ela PODE aparecer para os outros.";
const IN_BROWSER =
  "Pagamento aberto no NAVEGADOR — sem proteção anti-captura: se estiver compartilhando a tela, os participantes podem ver a aba.";
const CANNOT_OPEN =
  "Não foi possível abrir o pagamento agora. Tente de novo em instantes — seus minutos e créditos continuam como estavam.";
const CREDITS_ADDED = "Créditos adicionados 🎉 Pode continuar — clique em gravar para retomar a transcrição.";

export interface CheckoutDeps {
  client: GatewayClient | null;
  connection: Connection;
  notices: Notices;
  now?: () => number;
}

// Buying credits: the hosted payment page in the capture-excluded checkout
// window (or the browser when that window cannot open), and a watch on the
// balance that notices the purchase and closes the window.
export class Checkout {
  private busy = false;
  private watch: ReturnType<typeof setInterval> | null = null;

  constructor(private readonly deps: CheckoutDeps) {}

  async openCheckout(): Promise<void> {
    const { client, notices } = this.deps;
    if (!client || this.busy) return;
    this.busy = true;
    try {
      await this.deps.connection.ensureAuthenticated();
      const { url } = await client.criarCheckout(CHECKOUT_SKU);
      if (inShell()) await this.openPaymentPage(url);
      this.watchCheckout();
    } catch {
      notices.showCheckoutNotice(CANNOT_OPEN);
    } finally {
      this.busy = false;
    }
  }

  private async openPaymentPage(url: string): Promise<void> {
    let state: unknown;
    try {
      state = await invoke("open_checkout_window", { url });
    } catch {
      await invoke("open_external", { url });
      this.deps.notices.showCheckoutNotice(IN_BROWSER);
      return;
    }
    // Any answer but a known protected state is treated as unprotected: the
    // page is already open, so it is not opened again elsewhere.
    if (state !== "excluded") this.deps.notices.showCheckoutNotice(WINDOW_UNPROTECTED);
  }

  watchCheckout(): void {
    const { client, notices, connection } = this.deps;
    if (!client) return;
    this.stopWatch();
    const now = this.deps.now ?? Date.now;
    const startedAt = now();
    let baseline: number | null = null;
    client.credits().then((c) => (baseline ??= c.saldoAtual), () => {});
    const watch = setInterval(async () => {
      if (now() - startedAt > WATCH_GIVE_UP_MS) {
        this.stopWatch();
        return;
      }
      try {
        const { saldoAtual } = await client.credits();
        if (baseline === null) {
          baseline = saldoAtual;
          return;
        }
        if (saldoAtual <= baseline || this.watch !== watch) return;
        this.stopWatch();
        if (inShell()) await invoke("close_checkout_window").catch(() => {});
        notices.remove("stt-corte");
        notices.remove("trial-aviso");
        notices.showCheckoutNotice(CREDITS_ADDED);
        void connection.refreshCredits();
      } catch {
        // A failed look at the balance waits for the next tick.
      }
    }, WATCH_PERIOD_MS);
    this.watch = watch;
  }

  private stopWatch(): void {
    if (this.watch !== null) clearInterval(this.watch);
    this.watch = null;
  }
}
