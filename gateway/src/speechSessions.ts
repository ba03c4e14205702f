import { randomUUID } from "node:crypto";
import { HttpError } from "./errors.ts";
import { MS_PER_CREDIT, type Store } from "./ledger.ts";

// A speech session is metered by its heartbeats: each reading charges the
// time since the one before.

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

export type MeterOutcome =
  | { ok: true; consumedMs: number; trialLeftMs: number; saldo: number }
  | { ok: false; error: HttpError };

export class SpeechSessions {
  constructor(
    private readonly store: Store,
    private readonly heartbeatSec: number,
  ) {}

  /** Refuses with 402 when neither trial nor credits are left. */
  async checkSpeechAllowed(accountId: string): Promise<void> {
    const account = await this.store.ledger.accountWithBalance(accountId);
    if (account.trial_total_ms - account.trial_used_ms <= 0 && account.saldo < 1) {
      throw this.store.ledger.noCredits(this.store.ledger.exhaustionReason(account), account.saldo, 1);
    }
  }

  async openSpeechSession(accountId: string): Promise<{ sessionId: string; heartbeatSec: number }> {
    const sessionId = randomUUID();
    const now = this.store.now();
    await this.store.db.run("INSERT INTO stt_sessions (id, account_id, metered_until, created_at) VALUES ($1, $2, $3, $4)", [sessionId, accountId, now, now]);
    return { sessionId, heartbeatSec: this.heartbeatSec };
  }

  // The time since the last reading is taken from the trial first, then from
  // the balance at one credit per started minute. Each minute's debit has
  // its own key, and the reading, the trial and the debits commit together:
  // a gateway killed at any point has either metered a stretch or not, never
  // half of it, and the next heartbeat meters from the last committed reading.
  async meter(accountId: string, sessionId: string, end: boolean): Promise<MeterOutcome> {
    return this.store.db.transaction(async (tx) => {
      const account = await this.store.ledger.accountRow(tx, accountId);
      const [session] = await tx.query<SessionRow>(`SELECT * FROM stt_sessions WHERE id = $1${this.store.db.forUpdate}`, [sessionId]);
      if (!session || session.account_id !== accountId) {
        throw new HttpError(404, "sessao_nao_encontrada", "Sessão de transcrição desconhecida.");
      }
      if (session.ended_at !== null) throw new HttpError(410, "sessao_encerrada", "Sessão de transcrição já encerrada.");
      const now = this.store.now();
      let elapsed = Math.max(0, now - session.metered_until);
      const consumed = session.consumed_ms + elapsed;
      const fromTrial = Math.min(elapsed, Math.max(0, account.trial_total_ms - account.trial_used_ms));
      elapsed -= fromTrial;
      const creditMs = session.credit_ms + elapsed;
      const owed = Math.ceil(creditMs / MS_PER_CREDIT) - session.credits_charged;
      const saldo = await this.store.ledger.balance(tx, accountId);
      const charge = Math.min(owed, saldo);
      for (let n = session.credits_charged + 1; n <= session.credits_charged + charge; n++) {
        await this.store.ledger.append(tx, accountId, "speech", -1, `speech:${sessionId}:${n}`, sessionId);
      }
      const cut = owed > saldo;
      await tx.run("UPDATE accounts SET trial_used_ms = trial_used_ms + $1 WHERE id = $2", [fromTrial, accountId]);
      await tx.run(
        "UPDATE stt_sessions SET metered_until = $1, consumed_ms = $2, credit_ms = $3, credits_charged = $4, ended_at = $5 WHERE id = $6",
        [now, consumed, creditMs, session.credits_charged + charge, cut || end ? now : null, sessionId],
      );
      if (cut) return { ok: false, error: this.store.ledger.noCredits(this.store.ledger.exhaustionReason(account), 0, owed) };
      return {
        ok: true,
        consumedMs: consumed,
        trialLeftMs: Math.max(0, account.trial_total_ms - account.trial_used_ms - fromTrial),
        saldo: saldo - charge,
      };
    });
  }

  async openSpeechSessions(): Promise<number> {
    const [row] = await this.store.db.query<{ n: number }>("SELECT COUNT(*) AS n FROM stt_sessions WHERE ended_at IS NULL");
    return Number(row?.n ?? 0);
  }
}
