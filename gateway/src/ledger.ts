import { randomUUID } from "node:crypto";
import type { Database, Sql } from "./db/database.ts";
import { HttpError } from "./errors.ts";
import { DEFAULT_SKU } from "./catalogue.ts";

// Money is an append-only ledger: a balance is the sum of its rows, and every
// row carries an idempotency key, so a retried request or a replayed webhook
// finds its row already there and charges or credits nothing more.

export type LedgerKind = "trial_grant" | "purchase" | "speech" | "paid_action" | "group_allocation" | "correction";

export const MS_PER_CREDIT = 60_000;

export interface AccountRow {
  id: string;
  device_id: string;
  trial_total_ms: number;
  trial_used_ms: number;
  bought: number;
  [key: string]: unknown;
}

// What each part of the store works with.
export interface Store {
  db: Database;
  ledger: Ledger;
  now: () => number;
}

export class Ledger {
  constructor(
    private readonly db: Database,
    private readonly now: () => number,
  ) {}

  async balance(tx: Sql, accountId: string): Promise<number> {
    const [row] = await tx.query<{ saldo: number | null }>("SELECT SUM(amount) AS saldo FROM ledger WHERE account_id = $1", [accountId]);
    return Number(row?.saldo ?? 0);
  }

  /** Adds a ledger row unless its key is already there; answers whether it was added. */
  async append(tx: Sql, accountId: string, kind: LedgerKind, amount: number, key: string, reference: string | null): Promise<boolean> {
    const added = await tx.run(
      `INSERT INTO ledger (id, account_id, kind, amount, idempotency_key, reference, created_at)
       VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (idempotency_key) DO NOTHING`,
      [randomUUID(), accountId, kind, amount, key, reference, this.now()],
    );
    return added > 0;
  }

  /** The account, locked for the rest of the transaction. */
  async accountRow(tx: Sql, accountId: string): Promise<AccountRow> {
    const [row] = await tx.query<AccountRow>(`SELECT * FROM accounts WHERE id = $1${this.db.forUpdate}`, [accountId]);
    if (!row) throw new HttpError(401, "nao_autenticado", "Conta desconhecida.");
    return row;
  }

  // Reads that decide nothing take one statement and no lock.
  async accountWithBalance(accountId: string): Promise<AccountRow & { saldo: number }> {
    const [row] = await this.db.query<AccountRow & { saldo: number }>(
      "SELECT a.*, (SELECT COALESCE(SUM(l.amount), 0) FROM ledger l WHERE l.account_id = a.id) AS saldo FROM accounts a WHERE a.id = $1",
      [accountId],
    );
    if (!row) throw new HttpError(401, "nao_autenticado", "Conta desconhecida.");
    return { ...row, saldo: Number(row.saldo) };
  }

  // Which notice the page should show once speech can no longer be paid
  // for: the trial's end until the user has bought credits once.
  exhaustionReason(account: AccountRow): "trial_esgotado" | "creditos_insuficientes" {
    return account.trial_total_ms > 0 && !account.bought ? "trial_esgotado" : "creditos_insuficientes";
  }

  noCredits(motivo: string, saldoAtual: number, creditosNecessarios: number): HttpError {
    return new HttpError(
      402,
      "saldo_insuficiente",
      motivo === "trial_esgotado" ? "Seu teste grátis de transcrição acabou." : "Créditos insuficientes.",
      { motivo, saldoAtual, creditosNecessarios, acoesSugeridas: [{ tipo: "checkout", sku: DEFAULT_SKU }] },
    );
  }

  /**
   * Debits `credits` once per key; a key already used answers the balance
   * without charging again. Throws 402 when the balance cannot pay.
   */
  async debit(accountId: string, kind: LedgerKind, credits: number, key: string, reference: string): Promise<{ saldo: number; charged: boolean }> {
    const outcome = await this.db.transaction(async (tx) => {
      await this.accountRow(tx, accountId);
      const [existing] = await tx.query("SELECT id FROM ledger WHERE idempotency_key = $1", [key]);
      const saldo = await this.balance(tx, accountId);
      if (existing) return { saldo, charged: false };
      if (credits > saldo) return this.noCredits("creditos_insuficientes", saldo, credits);
      if (credits > 0) await this.append(tx, accountId, kind, -credits, key, reference);
      return { saldo: saldo - credits, charged: true };
    });
    if (outcome instanceof HttpError) throw outcome;
    return outcome;
  }

  async canPay(accountId: string, credits: number): Promise<number> {
    const { saldo } = await this.accountWithBalance(accountId);
    if (credits > saldo) throw this.noCredits("creditos_insuficientes", saldo, credits);
    return saldo;
  }

  async totals(): Promise<{ kind: string; total: number }[]> {
    const rows = await this.db.query<{ kind: string; total: number }>("SELECT kind, SUM(amount) AS total FROM ledger GROUP BY kind");
    return rows.map((r) => ({ kind: r.kind, total: Number(r.total) }));
  }
}
