import { readFileSync } from "node:fs";
import { homedir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// The gateway's whole configuration comes from the environment and is
// checked once, at start: a bad value stops the service with one line that
// names the variable, instead of a failure on the first request.

export class ConfigError extends Error {
  constructor(
    readonly variable: string,
    problem: string,
  ) {
    super(`${variable}: ${problem}`);
  }
}

export interface SpeechProviderConfig {
  apiUrl: string;
  apiKey: string;
}

export interface LanguageModelConfig {
  baseUrl: string;
  apiKey: string;
  model: string;
  /** A model of its own for a paid action's level, where one is set. */
  modelByLevel: Partial<Record<"economico" | "avancado" | "maximo", string>>;
}

export interface PaymentProviderConfig {
  apiUrl: string;
  secretKey: string;
  webhookSecret: string;
}

export interface Limits {
  /** Time a client gets to send its request headers. */
  headersTimeoutMs: number;
  /** Time a client gets to send its whole request, body included. */
  requestTimeoutMs: number;
  keepAliveTimeoutMs: number;
  maxConnections: number;
  /** Open websockets, both tab-audio kinds together. */
  maxSockets: number;
  /** Requests a device may make in a burst, and how fast the burst refills. */
  rateBurst: number;
  ratePerSecond: number;
  /** How long a streamed chat may wait for the model's first token and between tokens. */
  firstTokenTimeoutMs: number;
  interTokenTimeoutMs: number;
}

export interface GatewayConfig {
  host: string;
  port: number;
  publicUrl: string;
  database: { kind: "sqlite"; path: string } | { kind: "postgres"; url: string };
  sessionCredential: string;
  trialSeconds: number;
  /** Credits a new account starts with. */
  initialCredits: number;
  accessTokenTtlSec: number;
  /** The pace a speech session's heartbeats are asked to keep. */
  heartbeatSec: number;
  /** Groups an account may have unarchived at once. */
  maxActiveGroups: number;
  speech?: SpeechProviderConfig;
  llm?: LanguageModelConfig;
  payment?: PaymentProviderConfig;
  limits: Limits;
}

export const DEFAULT_LIMITS: Limits = {
  headersTimeoutMs: 10_000,
  requestTimeoutMs: 30_000,
  keepAliveTimeoutMs: 5_000,
  maxConnections: 4_000,
  maxSockets: 2_000,
  rateBurst: 60,
  ratePerSecond: 20,
  firstTokenTimeoutMs: 20_000,
  interTokenTimeoutMs: 15_000,
};

// A path, not `new URL(…, import.meta.url)`, which the pages' test runner rewrites as a web asset.
const SETTINGS_FILE = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "config", "settings.json");

function parseListen(value: string): { host: string; port: number } {
  const match = /^(\[[0-9a-fA-F:]+\]|[^:\s]+):(\d{1,5})$/.exec(value);
  const port = match ? Number(match[2]) : NaN;
  if (!match || port > 65535) throw new ConfigError("VELORO_GATEWAY_LISTEN", `esperado host:porta, recebido "${value}"`);
  return { host: match[1]!.replace(/^\[|\]$/g, ""), port };
}

function httpUrl(variable: string, value: string): string {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    throw new ConfigError(variable, `não é um endereço válido: "${value}"`);
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") throw new ConfigError(variable, "deve ser http:// ou https://");
  return url.href.replace(/\/$/, "");
}

function parseDatabase(value: string | undefined, env: NodeJS.ProcessEnv): GatewayConfig["database"] {
  if (!value) {
    const dataHome = env.XDG_DATA_HOME || join(env.HOME || homedir(), ".local", "share");
    return { kind: "sqlite", path: join(dataHome, "veloro-gateway", "gateway.sqlite") };
  }
  if (value.startsWith("sqlite:")) {
    const path = value.slice("sqlite:".length).replace(/^\/\/(?=\/)/, "");
    if (path === "") throw new ConfigError("VELORO_GATEWAY_DATABASE_URL", "sqlite: sem caminho de arquivo");
    return { kind: "sqlite", path };
  }
  // A socket directory leaves the host empty (postgres://user@/db?host=/run/postgresql),
  // which WHATWG URLs refuse; the driver reads the rest.
  if (/^postgres(ql)?:\/\/\S+$/.test(value)) return { kind: "postgres", url: value };
  throw new ConfigError("VELORO_GATEWAY_DATABASE_URL", "esperado sqlite:<caminho> ou postgres://…");
}

// A provider is configured by all of its variables or none: a half-set
// provider is a mistake to report, not a provider to disable quietly.
function provider<T>(env: NodeJS.ProcessEnv, names: string[], build: (values: string[]) => T): T | undefined {
  const values = names.map((name) => env[name]?.trim() ?? "");
  if (values.every((v) => v === "")) return undefined;
  const missing = names.find((_, i) => values[i] === "");
  if (missing) throw new ConfigError(missing, `falta (definido junto com ${names.filter((_, i) => values[i] !== "").join(", ")})`);
  return build(values);
}

function sessionCredential(env: NodeJS.ProcessEnv): string {
  if (env.VELORO_SESSION_CREDENTIAL) return env.VELORO_SESSION_CREDENTIAL;
  let value: unknown;
  try {
    value = (JSON.parse(readFileSync(SETTINGS_FILE, "utf8")) as { sessionCredential?: unknown }).sessionCredential;
  } catch {
    value = undefined;
  }
  if (typeof value !== "string" || value === "") {
    throw new ConfigError("VELORO_SESSION_CREDENTIAL", "não definido e ausente de config/settings.json");
  }
  return value;
}

function wholeNumber(env: NodeJS.ProcessEnv, variable: string, fallback: number, min: number, unit: string): number {
  const text = env[variable] ?? "";
  if (text === "") return fallback;
  if (!/^\d{1,7}$/.test(text) || Number(text) < min) throw new ConfigError(variable, `deve ser um número inteiro de ${unit}, no mínimo ${min}`);
  return Number(text);
}

export function loadConfig(env: NodeJS.ProcessEnv): GatewayConfig {
  const { host, port } = parseListen(env.VELORO_GATEWAY_LISTEN || "127.0.0.1:8787");
  const publicUrl = env.VELORO_GATEWAY_PUBLIC_URL
    ? httpUrl("VELORO_GATEWAY_PUBLIC_URL", env.VELORO_GATEWAY_PUBLIC_URL)
    : `http://${host.includes(":") ? `[${host}]` : host}:${port}`;
  return {
    host,
    port,
    publicUrl,
    database: parseDatabase(env.VELORO_GATEWAY_DATABASE_URL, env),
    sessionCredential: sessionCredential(env),
    trialSeconds: wholeNumber(env, "VELORO_GATEWAY_TRIAL_SECONDS", 900, 0, "segundos"),
    initialCredits: wholeNumber(env, "VELORO_GATEWAY_INITIAL_CREDITS", 20, 0, "créditos"),
    accessTokenTtlSec: wholeNumber(env, "VELORO_GATEWAY_ACCESS_TOKEN_TTL_SECONDS", 3600, 1, "segundos"),
    heartbeatSec: wholeNumber(env, "VELORO_GATEWAY_HEARTBEAT_SECONDS", 15, 1, "segundos"),
    maxActiveGroups: wholeNumber(env, "VELORO_GATEWAY_MAX_ACTIVE_GROUPS", 3, 1, "grupos"),
    speech: provider(env, ["VELORO_STT_API_URL", "VELORO_STT_API_KEY"], ([url, key]) => ({
      apiUrl: httpUrl("VELORO_STT_API_URL", url!),
      apiKey: key!,
    })),
    llm: provider(env, ["VELORO_LLM_BASE_URL", "VELORO_LLM_API_KEY", "VELORO_LLM_MODEL"], ([url, key, model]) => ({
      baseUrl: httpUrl("VELORO_LLM_BASE_URL", url!),
      apiKey: key!,
      model: model!,
      modelByLevel: Object.fromEntries(
        (["economico", "avancado", "maximo"] as const).flatMap((level) => {
          const value = env[`VELORO_LLM_MODEL_${level.toUpperCase()}`]?.trim();
          return value ? [[level, value]] : [];
        }),
      ),
    })),
    payment: provider(
      env,
      ["VELORO_PAYMENT_API_URL", "VELORO_PAYMENT_SECRET_KEY", "VELORO_PAYMENT_WEBHOOK_SECRET"],
      ([url, key, secret]) => ({ apiUrl: httpUrl("VELORO_PAYMENT_API_URL", url!), secretKey: key!, webhookSecret: secret! }),
    ),
    limits: { ...DEFAULT_LIMITS },
  };
}
