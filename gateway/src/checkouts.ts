import { randomUUID } from "node:crypto";
import type { Store } from "./ledger.ts";

// A checkout is asked for before the payment provider knows of it; the
// provider's word that it was paid credits it once.

export class Checkouts {
  constructor(private readonly store: Store) {}

  async createCheckout(accountId: string, sku: string): Promise<string> {
    const id = randomUUID();
    await this.store.db.run("INSERT INTO checkouts (id, account_id, sku, status, created_at) VALUES ($1, $2, $3, 'pendente', $4)", [id, accountId, sku, this.store.now()]);
    return id;
  }

  async attachProviderSession(checkoutId: string, providerSessionId: string): Promise<void> {
    await this.store.db.run("UPDATE checkouts SET provider_session_id = $1 WHERE id = $2", [providerSessionId, checkoutId]);
  }

  /**
   * Credits a paid checkout once, however many times the provider says so.
   * Answers whether this call credited it.
   */
  async creditCheckout(checkoutId: string, providerSessionId: string, credits: number): Promise<boolean> {
    return this.store.db.transaction(async (tx) => {
      const [checkout] = await tx.query<{ account_id: string; provider_session_id: string | null }>(
        `SELECT account_id, provider_session_id FROM checkouts WHERE id = $1${this.store.db.forUpdate}`,
        [checkoutId],
      );
      if (!checkout) return false;
      if (checkout.provider_session_id !== null && checkout.provider_session_id !== providerSessionId) return false;
      const added = await this.store.ledger.append(tx, checkout.account_id, "purchase", credits, `purchase:${checkoutId}`, providerSessionId);
      if (added) {
        const now = this.store.now();
        await tx.run("UPDATE checkouts SET status = 'pago', credited_at = $1, provider_session_id = $2 WHERE id = $3", [now, providerSessionId, checkoutId]);
        await tx.run("UPDATE accounts SET bought = 1 WHERE id = $1", [checkout.account_id]);
      }
      return added;
    });
  }

  async checkoutSku(checkoutId: string): Promise<string | null> {
    const [row] = await this.store.db.query<{ sku: string }>("SELECT sku FROM checkouts WHERE id = $1", [checkoutId]);
    return row?.sku ?? null;
  }
}
