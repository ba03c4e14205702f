import pg from "pg";
import type { Database, Row, Sql } from "./database.ts";

// PostgreSQL for a deployment of several instances. BIGINT columns hold
// milliseconds and credit counts well inside 2^53, so they come back as numbers.
pg.types.setTypeParser(pg.types.builtins.INT8, (value) => Number(value));

export class PostgresDatabase implements Database {
  readonly dialect = "postgres" as const;
  readonly forUpdate = " FOR UPDATE";
  readonly pool: pg.Pool;

  constructor(readonly url: string) {
    this.pool = new pg.Pool({ connectionString: url, max: 20, connectionTimeoutMillis: 10_000 });
    // A connection the server dropped is replaced by the pool; the error is no crash.
    this.pool.on("error", () => {});
  }

  async query<T extends Row = Row>(text: string, params: unknown[] = []): Promise<T[]> {
    return (await this.pool.query<T>(text, params)).rows;
  }

  async run(text: string, params: unknown[] = []): Promise<number> {
    return (await this.pool.query(text, params)).rowCount ?? 0;
  }

  async exec(script: string): Promise<void> {
    await this.pool.query(script);
  }

  async transaction<T>(work: (tx: Sql) => Promise<T>): Promise<T> {
    const client = await this.pool.connect();
    const tx: Sql = {
      query: async <R extends Row>(text: string, params: unknown[] = []) => (await client.query<R>(text, params)).rows,
      run: async (text: string, params: unknown[] = []) => (await client.query(text, params)).rowCount ?? 0,
      exec: async (script: string) => {
        await client.query(script);
      },
    };
    try {
      await client.query("BEGIN");
      const result = await work(tx);
      await client.query("COMMIT");
      return result;
    } catch (error) {
      await client.query("ROLLBACK").catch(() => undefined);
      throw error;
    } finally {
      client.release();
    }
  }

  async ping(): Promise<void> {
    await this.pool.query("SELECT 1");
  }

  async close(): Promise<void> {
    await this.pool.end();
  }
}
