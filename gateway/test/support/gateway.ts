import { after, before } from "node:test";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { loadConfig, silentLogger, startGateway, type GatewayConfig } from "../../src/index.ts";
import type { Database } from "../../src/db/database.ts";
import { PostgresDatabase } from "../../src/db/postgres.ts";
import { SqliteDatabase } from "../../src/db/sqlite.ts";
import { startCluster, type PrivateCluster } from "./postgres.ts";

export const CREDENTIAL = "credencial-de-teste";

export interface Backend {
  name: "sqlite" | "postgres";
  /** A database of its own for one test. */
  databaseUrl(): Promise<string>;
}

// The two databases every test runs against: a SQLite file in a directory
// of the test file's own, and a private PostgreSQL cluster started once per
// file and stopped with it.
export function backends(): Backend[] {
  let cluster: PrivateCluster | undefined;
  let dir = "";
  let count = 0;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "vgw-test-"));
    cluster = await startCluster();
  });
  after(async () => {
    await cluster?.stop();
    rmSync(dir, { recursive: true, force: true });
  });
  return [
    { name: "sqlite", databaseUrl: async () => `sqlite:${join(dir, `g${++count}.sqlite`)}` },
    { name: "postgres", databaseUrl: () => cluster!.database() },
  ];
}

/** The same database the gateway uses, opened beside it, to look at or shift what it keeps. */
export function openDatabase(url: string): Database {
  return url.startsWith("sqlite:") ? new SqliteDatabase(url.slice("sqlite:".length)) : new PostgresDatabase(url);
}

export function testConfig(databaseUrl: string, env: NodeJS.ProcessEnv = {}): GatewayConfig {
  return loadConfig({
    VELORO_GATEWAY_LISTEN: "127.0.0.1:0",
    VELORO_GATEWAY_DATABASE_URL: databaseUrl,
    VELORO_SESSION_CREDENTIAL: CREDENTIAL,
    ...env,
  });
}

export interface Answer {
  status: number;
  headers: Headers;
  text: string;
  json: any;
}

export function client(origin: string) {
  const request = async (
    path: string,
    { method = "GET", body, token, headers = {} }: { method?: string; body?: unknown; token?: string; headers?: Record<string, string> } = {},
  ): Promise<Answer> => {
    const response = await fetch(`${origin}${path}`, {
      method,
      headers: {
        ...(body !== undefined ? { "Content-Type": "application/json" } : {}),
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
        ...headers,
      },
      body: body === undefined || typeof body === "string" ? (body as string | undefined) : JSON.stringify(body),
    });
    const text = await response.text();
    let json: unknown;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    return { status: response.status, headers: response.headers, text, json };
  };
  const signIn = async (deviceId = `device-${Math.random()}`): Promise<string> => {
    const { json } = await request("/v1/auth/token", { method: "POST", body: { credencialSessao: CREDENTIAL, deviceId } });
    return json.accessToken as string;
  };
  return { request, signIn };
}

/** Starts a gateway on a backend's fresh database, stopped after the file's tests. */
export async function gatewayOn(databaseUrl: string, env: NodeJS.ProcessEnv = {}, adjust: (config: GatewayConfig) => void = () => {}) {
  const config = testConfig(databaseUrl, env);
  adjust(config);
  const gateway = await startGateway(config, { logger: silentLogger });
  return { gateway, config, ...client(gateway.url) };
}
