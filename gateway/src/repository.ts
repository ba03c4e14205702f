import { randomUUID } from "node:crypto";
import type {
  AuthTokenResponse,
  CreditsResponse,
  GroupBudget,
  GroupList,
  GroupSummary,
} from "../../contract/gateway.ts";
import type { Database, Sql } from "./db/database.ts";
import { HttpError, badRequest } from "./errors.ts";
import { hashSecret, newSecret, normalizeCode, pairingCode } from "./tokens.ts";
import { DEFAULT_SKU } from "./catalogue.ts";

// Everything the gateway keeps, on whichever database it was given. Money is
// an append-only ledger: a balance is the sum of its rows, and every row
// carries an idempotency key, so a retried request or a replayed webhook
// finds its row already there and charges or credits nothing more.

export type LedgerKind = "trial_grant" | "purchase" | "speech" | "paid_action" | "group_allocation" | "correction";

export interface Account {
  id: string;
  deviceId: string;
  /** When the access token that identified it lapses. */
  tokenExpiresAt: number;
}

interface AccountRow {
  id: string;
  device_id: string;
  trial_total_ms: number;
  trial_used_ms: number;
  bought: number;
  [key: string]: unknown;
}

interface SessionRow {
  id: string;
  account_id: string;
  metered_until: number;
  consumed_ms: number;
  credit_ms: number;
  credits_charged: number;
  ended_at: number | null;
  [key: string]: unknown;
}

interface GroupRow {
  id: string;
  account_id: string;
  nome: string;
  wallet_ms: number;
  archived: number;
  sources: number;
  [key: string]: unknown;
}

export interface RepositoryOptions {
  trialSeconds: number;
  initialCredits?: number;
  accessTokenTtlSec?: number;
  heartbeatSec?: number;
  maxActiveGroups?: number;
  now?: () => number;
}

const MS_PER_CREDIT = 60_000;

export type MeterOutcome =
  | { ok: true; consumedMs: number; trialLeftMs: number; saldo: number }
  | { ok: false; error: HttpError };

export class Repository {
  readonly initialCredits: number;
  readonly accessTokenTtlSec: number;
  readonly heartbeatSec: number;
  readonly maxActiveGroups: number;
  readonly trialMs: number;
  readonly now: () => number;

  constructor(
    readonly db: Database,
    options: RepositoryOptions,
  ) {
    this.trialMs = options.trialSeconds * 1000;
    this.initialCredits = options.initialCredits ?? 20;
    this.accessTokenTtlSec = options.accessTokenTtlSec ?? 3600;
    this.heartbeatSec = options.heartbeatSec ?? 15;
    this.maxActiveGroups = options.maxActiveGroups ?? 3;
    this.now = options.now ?? Date.now;
  }

  // ---- accounts and tokens

  async issueAccessToken(deviceId: string): Promise<AuthTokenResponse> {
    const now = this.now();
    const accessToken = newSecret("vgw");
    const expiresAt = now + this.accessTokenTtlSec * 1000;
    await this.db.transaction(async (tx) => {
      await tx.run(
        "INSERT INTO accounts (id, device_id, trial_total_ms, created_at) VALUES ($1, $2, $3, $4) ON CONFLICT (device_id) DO NOTHING",
        [randomUUID(), deviceId, this.trialMs, now],
      );
      const [account] = await tx.query<{ id: string }>("SELECT id FROM accounts WHERE device_id = $1", [deviceId]);
      await this.append(tx, account!.id, "trial_grant", this.initialCredits, `trial_grant:${account!.id}`, null);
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
    const [row] = await this.db.query<{ id: string; device_id: string; expires_at: number }>(
      `SELECT a.id, a.device_id, t.expires_at FROM access_tokens t JOIN accounts a ON a.id = t.account_id
       WHERE t.token_hash = $1 AND t.revoked_at IS NULL AND t.expires_at > $2`,
      [hashSecret(token), this.now()],
    );
    return row ? { id: row.id, deviceId: row.device_id, tokenExpiresAt: row.expires_at } : null;
  }

  // Expired tokens are of no further use; the ledger is never pruned.
  async pruneExpired(): Promise<void> {
    const now = this.now();
    await this.db.run("DELETE FROM access_tokens WHERE expires_at < $1", [now - 24 * 3600_000]);
    await this.db.run("DELETE FROM group_events WHERE created_at < $1", [now - 60_000]);
  }

  private async accountRow(tx: Sql, accountId: string): Promise<AccountRow> {
    const [row] = await tx.query<AccountRow>(`SELECT * FROM accounts WHERE id = $1${this.db.forUpdate}`, [accountId]);
    if (!row) throw new HttpError(401, "nao_autenticado", "Conta desconhecida.");
    return row;
  }

  async balance(tx: Sql, accountId: string): Promise<number> {
    const [row] = await tx.query<{ saldo: number | null }>("SELECT SUM(amount) AS saldo FROM ledger WHERE account_id = $1", [accountId]);
    return Number(row?.saldo ?? 0);
  }

  /** Adds a ledger row unless its key is already there; answers whether it was added. */
  private async append(tx: Sql, accountId: string, kind: LedgerKind, amount: number, key: string, reference: string | null): Promise<boolean> {
    const added = await tx.run(
      `INSERT INTO ledger (id, account_id, kind, amount, idempotency_key, reference, created_at)
       VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (idempotency_key) DO NOTHING`,
      [randomUUID(), accountId, kind, amount, key, reference, this.now()],
    );
    return added > 0;
  }

  async credits(accountId: string): Promise<CreditsResponse> {
    return this.db.transaction(async (tx) => {
      const account = await this.accountRow(tx, accountId);
      const saldoAtual = await this.balance(tx, accountId);
      const restantesMs = Math.max(0, account.trial_total_ms - account.trial_used_ms);
      let estado = "parcial";
      if (restantesMs === 0) estado = "esgotado";
      else if (account.trial_used_ms === 0) estado = "disponivel";
      return {
        saldoAtual,
        trialStt: { estado, segundosRestantes: Math.floor(restantesMs / 1000), segundosTotais: Math.round(account.trial_total_ms / 1000) },
      };
    });
  }

  // Which notice the page should show once speech can no longer be paid
  // for: the trial's end until the user has bought credits once.
  private exhaustionReason(account: AccountRow): "trial_esgotado" | "creditos_insuficientes" {
    return account.trial_total_ms > 0 && !account.bought ? "trial_esgotado" : "creditos_insuficientes";
  }

  private noCredits(motivo: string, saldoAtual: number, creditosNecessarios: number): HttpError {
    return new HttpError(
      402,
      "saldo_insuficiente",
      motivo === "trial_esgotado" ? "Seu teste grátis de transcrição acabou." : "Créditos insuficientes.",
      { motivo, saldoAtual, creditosNecessarios, acoesSugeridas: [{ tipo: "checkout", sku: DEFAULT_SKU }] },
    );
  }

  // ---- speech sessions

  /** Refuses with 402 when neither trial nor credits are left. */
  async checkSpeechAllowed(accountId: string): Promise<void> {
    const error = await this.db.transaction(async (tx) => {
      const account = await this.accountRow(tx, accountId);
      const saldo = await this.balance(tx, accountId);
      if (account.trial_total_ms - account.trial_used_ms <= 0 && saldo < 1) return this.noCredits(this.exhaustionReason(account), saldo, 1);
      return null;
    });
    if (error) throw error;
  }

  async openSpeechSession(accountId: string): Promise<{ sessionId: string; heartbeatSec: number }> {
    const sessionId = randomUUID();
    const now = this.now();
    await this.db.run("INSERT INTO stt_sessions (id, account_id, metered_until, created_at) VALUES ($1, $2, $3, $4)", [sessionId, accountId, now, now]);
    return { sessionId, heartbeatSec: this.heartbeatSec };
  }

  // The time since the last reading is taken from the trial first, then from
  // the balance at one credit per started minute. Each minute's debit has
  // its own key, and the reading, the trial and the debits commit together:
  // a gateway killed at any point has either metered a stretch or not, never
  // half of it, and the next heartbeat meters from the last committed reading.
  async meter(accountId: string, sessionId: string, end: boolean): Promise<MeterOutcome> {
    return this.db.transaction(async (tx) => {
      const account = await this.accountRow(tx, accountId);
      const [session] = await tx.query<SessionRow>(`SELECT * FROM stt_sessions WHERE id = $1${this.db.forUpdate}`, [sessionId]);
      if (!session || session.account_id !== accountId) {
        throw new HttpError(404, "sessao_nao_encontrada", "Sessão de transcrição desconhecida.");
      }
      if (session.ended_at !== null) throw new HttpError(410, "sessao_encerrada", "Sessão de transcrição já encerrada.");
      const now = this.now();
      let elapsed = Math.max(0, now - session.metered_until);
      const consumed = session.consumed_ms + elapsed;
      const fromTrial = Math.min(elapsed, Math.max(0, account.trial_total_ms - account.trial_used_ms));
      elapsed -= fromTrial;
      const creditMs = session.credit_ms + elapsed;
      const owed = Math.ceil(creditMs / MS_PER_CREDIT) - session.credits_charged;
      const saldo = await this.balance(tx, accountId);
      const charge = Math.min(owed, saldo);
      for (let n = session.credits_charged + 1; n <= session.credits_charged + charge; n++) {
        await this.append(tx, accountId, "speech", -1, `speech:${sessionId}:${n}`, sessionId);
      }
      const cut = owed > saldo;
      await tx.run("UPDATE accounts SET trial_used_ms = trial_used_ms + $1 WHERE id = $2", [fromTrial, accountId]);
      await tx.run(
        "UPDATE stt_sessions SET metered_until = $1, consumed_ms = $2, credit_ms = $3, credits_charged = $4, ended_at = $5 WHERE id = $6",
        [now, consumed, creditMs, session.credits_charged + charge, cut || end ? now : null, sessionId],
      );
      if (cut) return { ok: false, error: this.noCredits(this.exhaustionReason(account), 0, owed) };
      return {
        ok: true,
        consumedMs: consumed,
        trialLeftMs: Math.max(0, account.trial_total_ms - account.trial_used_ms - fromTrial),
        saldo: saldo - charge,
      };
    });
  }

  async openSpeechSessions(): Promise<number> {
    const [row] = await this.db.query<{ n: number }>("SELECT COUNT(*) AS n FROM stt_sessions WHERE ended_at IS NULL");
    return Number(row?.n ?? 0);
  }

  // ---- paid actions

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
    const saldo = await this.db.transaction((tx) => this.balance(tx, accountId));
    if (credits > saldo) throw this.noCredits("creditos_insuficientes", saldo, credits);
    return saldo;
  }

  // ---- checkout

  async createCheckout(accountId: string, sku: string): Promise<string> {
    const id = randomUUID();
    await this.db.run("INSERT INTO checkouts (id, account_id, sku, status, created_at) VALUES ($1, $2, $3, 'pendente', $4)", [id, accountId, sku, this.now()]);
    return id;
  }

  async attachProviderSession(checkoutId: string, providerSessionId: string): Promise<void> {
    await this.db.run("UPDATE checkouts SET provider_session_id = $1 WHERE id = $2", [providerSessionId, checkoutId]);
  }

  /**
   * Credits a paid checkout once, however many times the provider says so.
   * Answers whether this call credited it.
   */
  async creditCheckout(checkoutId: string, providerSessionId: string, credits: number): Promise<boolean> {
    return this.db.transaction(async (tx) => {
      const [checkout] = await tx.query<{ account_id: string; provider_session_id: string | null }>(
        `SELECT account_id, provider_session_id FROM checkouts WHERE id = $1${this.db.forUpdate}`,
        [checkoutId],
      );
      if (!checkout) return false;
      if (checkout.provider_session_id !== null && checkout.provider_session_id !== providerSessionId) return false;
      const added = await this.append(tx, checkout.account_id, "purchase", credits, `purchase:${checkoutId}`, providerSessionId);
      if (added) {
        const now = this.now();
        await tx.run("UPDATE checkouts SET status = 'pago', credited_at = $1, provider_session_id = $2 WHERE id = $3", [now, providerSessionId, checkoutId]);
        await tx.run("UPDATE accounts SET bought = 1 WHERE id = $1", [checkout.account_id]);
      }
      return added;
    });
  }

  async checkoutSku(checkoutId: string): Promise<string | null> {
    const [row] = await this.db.query<{ sku: string }>("SELECT sku FROM checkouts WHERE id = $1", [checkoutId]);
    return row?.sku ?? null;
  }

  // ---- groups

  private summary(group: GroupRow): GroupSummary {
    return { id: group.id, nome: group.nome, creditos: Math.floor(group.wallet_ms / MS_PER_CREDIT), arquivado: group.archived === 1 };
  }

  budget(group: GroupRow): GroupBudget {
    return {
      grupoId: group.id,
      segundosRestantes: Math.floor(group.wallet_ms / 1000 / Math.max(1, group.sources)),
      fontesAtivas: group.sources,
      creditosCarteira: Math.floor(group.wallet_ms / MS_PER_CREDIT),
    };
  }

  private async groupOf(tx: Sql, accountId: string, id: string): Promise<GroupRow> {
    const [group] = await tx.query<GroupRow>(`SELECT * FROM tab_groups WHERE id = $1${this.db.forUpdate}`, [id]);
    if (!group || group.account_id !== accountId) throw new HttpError(404, "grupo_nao_encontrado", `Grupo desconhecido: ${id}.`);
    return group;
  }

  async groupById(id: string): Promise<GroupRow | null> {
    const [group] = await this.db.query<GroupRow>("SELECT * FROM tab_groups WHERE id = $1", [id]);
    return group ?? null;
  }

  async listGroups(accountId: string, archived: boolean): Promise<GroupList> {
    return this.db.transaction(async (tx) => {
      const rows = await tx.query<GroupRow>("SELECT * FROM tab_groups WHERE account_id = $1 ORDER BY created_at, id", [accountId]);
      const grupos = rows.filter((g) => archived || g.archived === 0).map((g) => this.summary(g));
      return { saldoConta: await this.balance(tx, accountId), maxAtivas: this.maxActiveGroups, grupos };
    });
  }

  private async checkRoomForActive(tx: Sql, accountId: string): Promise<void> {
    const [row] = await tx.query<{ n: number }>("SELECT COUNT(*) AS n FROM tab_groups WHERE account_id = $1 AND archived = 0", [accountId]);
    if (Number(row?.n ?? 0) >= this.maxActiveGroups) {
      throw new HttpError(409, "limite_grupos", `Você já tem ${this.maxActiveGroups} grupos ativos; arquive um para liberar espaço.`, {
        maxAtivas: this.maxActiveGroups,
      });
    }
  }

  async createGroup(accountId: string, nome: string, maxLength: number) {
    const clean = nome.trim();
    if (clean.length > maxLength) throw badRequest(`nome passa de ${maxLength} caracteres.`);
    return this.db.transaction(async (tx) => {
      await this.accountRow(tx, accountId);
      await this.checkRoomForActive(tx, accountId);
      // Group ids end up in window labels, which allow letters, digits and "-".
      const group: GroupRow = { id: `g-${randomUUID().slice(0, 8)}`, account_id: accountId, nome: clean, wallet_ms: 0, archived: 0, sources: 0 };
      await tx.run("INSERT INTO tab_groups (id, account_id, nome, created_at) VALUES ($1, $2, $3, $4)", [group.id, accountId, clean, this.now()]);
      return { grupo: this.summary(group), saldoConta: await this.balance(tx, accountId) };
    });
  }

  async allocate(accountId: string, id: string, creditos: number, key: string) {
    const outcome = await this.db.transaction(async (tx) => {
      await this.accountRow(tx, accountId);
      let group = await this.groupOf(tx, accountId, id);
      const saldo = await this.balance(tx, accountId);
      const ledgerKey = `group_allocation:${accountId}:${key}`;
      const [existing] = await tx.query("SELECT id FROM ledger WHERE idempotency_key = $1", [ledgerKey]);
      if (!existing) {
        if (creditos > saldo) return this.noCredits("creditos_insuficientes", saldo, creditos);
        await this.append(tx, accountId, "group_allocation", -creditos, ledgerKey, id);
        await tx.run("UPDATE tab_groups SET wallet_ms = wallet_ms + $1 WHERE id = $2", [creditos * MS_PER_CREDIT, id]);
        group = { ...group, wallet_ms: group.wallet_ms + creditos * MS_PER_CREDIT };
      }
      return { answer: { grupo: this.summary(group), saldoConta: await this.balance(tx, accountId) }, group };
    });
    if (outcome instanceof HttpError) throw outcome;
    return outcome;
  }

  /** A new code replaces the old one; only its hash is kept, so it is shown once. */
  async newPairingCode(accountId: string, id: string): Promise<string> {
    return this.db.transaction(async (tx) => {
      const group = await this.groupOf(tx, accountId, id);
      if (group.archived) throw new HttpError(409, "grupo_arquivado", "Desarquive o grupo para gerar um código.");
      const code = pairingCode();
      await tx.run("UPDATE tab_groups SET code_hash = $1 WHERE id = $2", [hashSecret(code), id]);
      return code;
    });
  }

  async archive(accountId: string, id: string, arquivado: boolean) {
    return this.db.transaction(async (tx) => {
      const group = await this.groupOf(tx, accountId, id);
      const changed = (group.archived === 1) !== arquivado;
      if (changed && !arquivado) await this.checkRoomForActive(tx, accountId);
      if (changed) {
        await tx.run("UPDATE tab_groups SET archived = $1, code_hash = CASE WHEN $1 = 1 THEN NULL ELSE code_hash END WHERE id = $2", [arquivado ? 1 : 0, id]);
      }
      const updated = { ...group, archived: arquivado ? 1 : 0 };
      return { answer: { grupo: this.summary(updated), saldoConta: await this.balance(tx, accountId) }, archivedNow: changed && arquivado };
    });
  }

  async removeGroup(accountId: string, id: string): Promise<void> {
    await this.db.transaction(async (tx) => {
      await this.groupOf(tx, accountId, id);
      await tx.run("DELETE FROM group_results WHERE group_id = $1", [id]);
      await tx.run("DELETE FROM tab_groups WHERE id = $1", [id]);
    });
  }

  async groupForCode(code: string): Promise<GroupRow | null> {
    const [group] = await this.db.query<GroupRow>("SELECT * FROM tab_groups WHERE code_hash = $1 AND archived = 0", [hashSecret(normalizeCode(code))]);
    return group ?? null;
  }

  async sourceAttached(groupId: string, delta: 1 | -1): Promise<GroupRow | null> {
    return this.db.transaction(async (tx) => {
      await tx.run("UPDATE tab_groups SET sources = CASE WHEN sources + $1 < 0 THEN 0 ELSE sources + $1 END WHERE id = $2", [delta, groupId]);
      const [group] = await tx.query<GroupRow>("SELECT * FROM tab_groups WHERE id = $1", [groupId]);
      return group ?? null;
    });
  }

  /**
   * Spends `seconds` of one tab's audio from the group's wallet: a credit
   * leaves the wallet when its first second is used.
   */
  async useGroupSeconds(groupId: string, seconds: number): Promise<GroupRow | null> {
    return this.db.transaction(async (tx) => {
      const [group] = await tx.query<GroupRow>(`SELECT * FROM tab_groups WHERE id = $1${this.db.forUpdate}`, [groupId]);
      if (!group) return null;
      const left = Math.max(0, group.wallet_ms - Math.round(seconds * 1000));
      await tx.run("UPDATE tab_groups SET wallet_ms = $1 WHERE id = $2", [left, groupId]);
      return { ...group, wallet_ms: left };
    });
  }

  async keepResult(groupId: string, result: { kind: string; titulo: string; texto: string }): Promise<void> {
    await this.db.run("INSERT INTO group_results (id, group_id, kind, titulo, texto, created_at) VALUES ($1, $2, $3, $4, $5, $6)", [
      randomUUID(),
      groupId,
      result.kind,
      result.titulo,
      result.texto,
      this.now(),
    ]);
  }

  // ---- figures

  async ledgerTotals(): Promise<{ kind: string; total: number }[]> {
    const rows = await this.db.query<{ kind: string; total: number }>("SELECT kind, SUM(amount) AS total FROM ledger GROUP BY kind");
    return rows.map((r) => ({ kind: r.kind, total: Number(r.total) }));
  }
}
