import { execFile } from "node:child_process";
import { chownSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir, userInfo } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import pg from "pg";

// A private PostgreSQL cluster for one test file: its own directory, a Unix
// socket in that directory and no TCP port, so files running at the same
// time never meet. initdb refuses root; as root the cluster belongs to the
// `postgres` system user.

const run = promisify(execFile);
const BIN = process.env.VELORO_TEST_PG_BIN ?? "/usr/lib/postgresql/15/bin";

export interface PrivateCluster {
  /** A fresh, empty database on the cluster, as a postgres:// URL. */
  database(): Promise<string>;
  stop(): Promise<void>;
}

export async function startCluster(): Promise<PrivateCluster> {
  const dir = mkdtempSync(join(tmpdir(), "vgpg-"));
  const data = join(dir, "data");
  const asRoot = userInfo().uid === 0;
  const owner = asRoot ? "postgres" : userInfo().username;
  const as = (command: string, args: string[]) =>
    asRoot ? run("runuser", ["-u", "postgres", "--", join(BIN, command), ...args]) : run(join(BIN, command), args);
  if (asRoot) {
    const { stdout } = await run("id", ["-u", "postgres"]);
    const { stdout: gid } = await run("id", ["-g", "postgres"]);
    chownSync(dir, Number(stdout.trim()), Number(gid.trim()));
  }
  await as("initdb", ["-D", data, "-U", owner, "--auth=trust", "--encoding=UTF8", "--locale=C.UTF-8", "--no-sync"]);
  const log = join(dir, "server.log");
  if (asRoot) writeFileSync(log, "");
  if (asRoot) await run("chown", ["postgres", log]);
  const options = `-c listen_addresses='' -k ${dir} -c fsync=off -c max_connections=200`;
  await as("pg_ctl", ["-D", data, "-l", log, "-o", options, "-w", "-t", "60", "start"]);
  const url = (name: string) => `postgres://${owner}@/${name}?host=${encodeURIComponent(dir)}`;
  let count = 0;
  return {
    async database() {
      const name = `t${process.pid}_${++count}`;
      const admin = new pg.Client({ connectionString: url("postgres") });
      await admin.connect();
      try {
        await admin.query(`CREATE DATABASE ${name}`);
      } finally {
        await admin.end();
      }
      return url(name);
    },
    async stop() {
      await as("pg_ctl", ["-D", data, "-m", "immediate", "-w", "stop"]).catch(() => undefined);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
