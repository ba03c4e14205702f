import { mkdirSync } from "node:fs";
import { dirname } from "node:path";
import BetterSqlite3 from "better-sqlite3";
import type { Database, Row, Sql } from "./database.ts";

// The embedded database: one file in WAL mode with full synchronous commits,
// so an acknowledged purchase or debit survives a power cut. better-sqlite3
// is synchronous; a queue keeps one transaction at a time on the connection
// while other requests wait their turn between awaits.

function positional(text: string, params: unknown[]): { text: string; params: unknown[] } {
  const ordered: unknown[] = [];
  const rewritten = text.replace(/\$(\d+)/g, (_, n: string) => {
    ordered.push(sqliteValue(params[Number(n) - 1]));
    return "?";
  });
  return { text: rewritten, params: ordered };
}

function sqliteValue(value: unknown): unknown {
  if (typeof value === "boolean") return value ? 1 : 0;
  return value === undefined ? null : value;
}

export class SqliteDatabase implements Database {
  readonly dialect = "sqlite" as const;
  readonly forUpdate = "";
  private readonly db: BetterSqlite3.Database;
  private readonly statements = new Map<string, BetterSqlite3.Statement>();
  private queue: Promise<unknown> = Promise.resolve();

  constructor(path: string) {
    if (path !== ":memory:") mkdirSync(dirname(path), { recursive: true, mode: 0o700 });
    this.db = new BetterSqlite3(path);
    this.db.pragma("journal_mode = WAL");
    this.db.pragma("synchronous = FULL");
    this.db.pragma("foreign_keys = ON");
    this.db.pragma("busy_timeout = 5000");
  }

  private statement(text: string): BetterSqlite3.Statement {
    let statement = this.statements.get(text);
    if (!statement) {
      statement = this.db.prepare(text);
      this.statements.set(text, statement);
    }
    return statement;
  }

  private direct: Sql = {
    query: async <T extends Row>(text: string, params: unknown[] = []) => {
      const p = positional(text, params);
      const statement = this.statement(p.text);
      return (statement.reader ? statement.all(...p.params) : (statement.run(...p.params), [])) as T[];
    },
    run: async (text: string, params: unknown[] = []) => {
      const p = positional(text, params);
      return this.statement(p.text).run(...p.params).changes;
    },
    exec: async (script: string) => {
      this.db.exec(script);
    },
  };

  private serialized<T>(work: () => Promise<T>): Promise<T> {
    const result = this.queue.then(work, work);
    this.queue = result.catch(() => undefined);
    return result;
  }

  query<T extends Row = Row>(text: string, params?: unknown[]): Promise<T[]> {
    return this.serialized(() => this.direct.query<T>(text, params));
  }

  run(text: string, params?: unknown[]): Promise<number> {
    return this.serialized(() => this.direct.run(text, params));
  }

  transaction<T>(work: (tx: Sql) => Promise<T>): Promise<T> {
    return this.serialized(async () => {
      this.db.exec("BEGIN IMMEDIATE");
      try {
        const result = await work(this.direct);
        this.db.exec("COMMIT");
        return result;
      } catch (error) {
        if (this.db.inTransaction) this.db.exec("ROLLBACK");
        throw error;
      }
    });
  }

  exec(script: string): Promise<void> {
    return this.serialized(() => this.direct.exec(script));
  }

  async ping(): Promise<void> {
    this.db.prepare("SELECT 1").get();
  }

  async close(): Promise<void> {
    await this.queue;
    this.db.close();
  }
}
