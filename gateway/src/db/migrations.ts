import type { Database, Sql } from "./database.ts";

// The schema, one numbered step after another; a step once shipped is never
// edited, a change is a new step. The same SQL serves SQLite and PostgreSQL:
// ids are text, times are milliseconds since the epoch, flags are integers.

export const MIGRATIONS: { version: number; name: string; sql: string }[] = [
  {
    version: 1,
    name: "contas, tokens, razão, sessões de fala, checkouts, grupos",
    sql: `
CREATE TABLE accounts (
  id TEXT PRIMARY KEY,
  device_id TEXT NOT NULL UNIQUE,
  trial_total_ms BIGINT NOT NULL,
  trial_used_ms BIGINT NOT NULL DEFAULT 0,
  bought INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  expires_at BIGINT NOT NULL,
  revoked_at BIGINT,
  created_at BIGINT NOT NULL
);
CREATE INDEX access_tokens_expiry ON access_tokens(expires_at);
CREATE TABLE ledger (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  kind TEXT NOT NULL CHECK (kind IN ('trial_grant', 'purchase', 'speech', 'paid_action', 'group_allocation', 'correction')),
  amount BIGINT NOT NULL,
  idempotency_key TEXT NOT NULL UNIQUE,
  reference TEXT,
  created_at BIGINT NOT NULL
);
CREATE INDEX ledger_account ON ledger(account_id);
CREATE TABLE stt_sessions (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  metered_until BIGINT NOT NULL,
  consumed_ms BIGINT NOT NULL DEFAULT 0,
  credit_ms BIGINT NOT NULL DEFAULT 0,
  credits_charged BIGINT NOT NULL DEFAULT 0,
  ended_at BIGINT,
  created_at BIGINT NOT NULL
);
CREATE INDEX stt_sessions_open ON stt_sessions(ended_at);
CREATE TABLE checkouts (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  sku TEXT NOT NULL,
  provider_session_id TEXT UNIQUE,
  status TEXT NOT NULL CHECK (status IN ('pendente', 'pago')),
  credited_at BIGINT,
  created_at BIGINT NOT NULL
);
CREATE TABLE tab_groups (
  id TEXT PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id),
  nome TEXT NOT NULL,
  wallet_ms BIGINT NOT NULL DEFAULT 0,
  archived INTEGER NOT NULL DEFAULT 0,
  code_hash TEXT UNIQUE,
  sources INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE INDEX tab_groups_account ON tab_groups(account_id);
CREATE TABLE group_results (
  id TEXT PRIMARY KEY,
  group_id TEXT NOT NULL REFERENCES tab_groups(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  titulo TEXT NOT NULL,
  texto TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE group_events (
  id TEXT PRIMARY KEY,
  payload TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
`,
  },
];

// Applies the steps not yet applied, each in its own transaction. On
// PostgreSQL an advisory lock keeps two instances starting together from
// applying the same step twice.
export async function migrate(db: Database): Promise<number> {
  const lock = async (tx: Sql) => {
    if (db.dialect === "postgres") await tx.query("SELECT pg_advisory_xact_lock(7461023)");
  };
  await db.transaction(async (tx) => {
    await lock(tx);
    await tx.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at BIGINT NOT NULL)");
  });
  let applied = 0;
  for (const step of MIGRATIONS) {
    const done = await db.transaction(async (tx) => {
      await lock(tx);
      const rows = await tx.query("SELECT version FROM schema_migrations WHERE version = $1", [step.version]);
      if (rows.length > 0) return false;
      await tx.exec(step.sql);
      await tx.run("INSERT INTO schema_migrations (version, name, applied_at) VALUES ($1, $2, $3)", [step.version, step.name, Date.now()]);
      return true;
    });
    if (done) applied += 1;
  }
  return applied;
}
