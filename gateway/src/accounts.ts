import { randomUUID } from "node:crypto";
import type { AuthTokenResponse, CreditsResponse } from "../../contract/gateway.ts";
import type { Store } from "./ledger.ts";
import { hashSecret, newSecret } from "./tokens.ts";

// An account is made the first time its device asks for a token, with the
// trial's seconds and the starting credits; a token names it until it lapses.

export interface Account {
  id: string;
  deviceId: string;
  /** When the access token that identified it lapses. */
  tokenExpiresAt: number;
}

export interface AccountOptions {
  trialMs: number;
  initialCredits: number;
  accessTokenTtlSec: number;
}

export class Accounts {
  constructor(
    private readonly store: Store,
    private readonly options: AccountOptions,
  ) {}

  async issueAccessToken(deviceId: string): Promise<AuthTokenResponse> {
    const now = this.store.now();
    const accessToken = newSecret("vgw");
    const expiresAt = now + this.options.accessTokenTtlSec * 1000;
    await this.store.db.transaction(async (tx) => {
      await tx.run(
        "INSERT INTO accounts (id, device_id, trial_total_ms, created_at) VALUES ($1, $2, $3, $4) ON CONFLICT (device_id) DO NOTHING",
        [randomUUID(), deviceId, this.options.trialMs, now],
      );
      const [account] = await tx.query<{ id: string }>("SELECT id FROM accounts WHERE device_id = $1", [deviceId]);
      await this.store.ledger.append(tx, account!.id, "trial_grant", this.options.initialCredits, `trial_grant:${account!.id}`, null);
      await tx.run("INSERT INTO access_tokens (token_hash, account_id, expires_at, created_at) VALUES ($1, $2, $3, $4)", [
        hashSecret(accessToken),
        account!.id,
        expiresAt,
        now,
      ]);
    });
    return { accessToken, expiraEm: new Date(expiresAt).toISOString(), tokenType: "Bearer" };
  }

  async accountForToken(token: string): Promise<Account | null> {
    const [row] = await this.store.db.query<{ id: string; device_id: string; expires_at: number }>(
      `SELECT a.id, a.device_id, t.expires_at FROM access_tokens t JOIN accounts a ON a.id = t.account_id
       WHERE t.token_hash = $1 AND t.revoked_at IS NULL AND t.expires_at > $2`,
      [hashSecret(token), this.store.now()],
    );
    return row ? { id: row.id, deviceId: row.device_id, tokenExpiresAt: row.expires_at } : null;
  }

  // Expired tokens are of no further use; the ledger is never pruned.
  async pruneExpiredTokens(now: number): Promise<void> {
    await this.store.db.run("DELETE FROM access_tokens WHERE expires_at < $1", [now - 24 * 3600_000]);
  }

  async credits(accountId: string): Promise<CreditsResponse> {
    const account = await this.store.ledger.accountWithBalance(accountId);
    const restantesMs = Math.max(0, account.trial_total_ms - account.trial_used_ms);
    let estado = "parcial";
    if (restantesMs === 0) estado = "esgotado";
    else if (account.trial_used_ms === 0) estado = "disponivel";
    return {
      saldoAtual: account.saldo,
      trialStt: { estado, segundosRestantes: Math.floor(restantesMs / 1000), segundosTotais: Math.round(account.trial_total_ms / 1000) },
    };
  }
}
