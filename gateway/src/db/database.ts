// The seam between the repository and a database engine. SQL is written
// once, with PostgreSQL's numbered parameters ($1, $2…); the SQLite side
// rewrites them. Numbers come back as JavaScript numbers on both.

export type Row = Record<string, unknown>;

export interface Sql {
  query<T extends Row = Row>(text: string, params?: unknown[]): Promise<T[]>;
  /** Runs a statement and answers how many rows it changed. */
  run(text: string, params?: unknown[]): Promise<number>;
  /** Runs a script of several statements without parameters (migrations). */
  exec(script: string): Promise<void>;
}

export interface Database extends Sql {
  readonly dialect: "sqlite" | "postgres";
  /**
   * Runs `work` in one transaction, committed when it resolves and rolled
   * back when it throws. `lock` rows (SELECT … FOR UPDATE) serialize work on
   * one account; SQLite serializes every transaction anyway.
   */
  transaction<T>(work: (tx: Sql) => Promise<T>): Promise<T>;
  /** Answers the " FOR UPDATE" suffix where the engine has one. */
  readonly forUpdate: string;
  ping(): Promise<void>;
  close(): Promise<void>;
}
