import { randomUUID } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { loadConfig, silentLogger, startGateway } from "../../../gateway/src/index.ts";
import { SqliteDatabase } from "../../../gateway/src/db/sqlite.ts";
import { startFaultProxy } from "../../fault-proxy/src/proxy.js";
import { startLanguageStandIn } from "../../standins/src/language/index.js";
import { startPaymentStandIn } from "../../standins/src/payment/index.js";
import { startSpeechStandIn } from "../../standins/src/speech/index.js";
import { TabExtension } from "./tabExtension.js";

export { results, utteranceEnd, speechStarted } from "../../standins/src/speech/index.js";
export { TabExtension, PairingError } from "./tabExtension.js";

// Our gateway as the default run has it (its embedded database, the three
// provider stand-ins, fresh keys and webhook secret on every start), with the
// fault proxy in front, all in-process on free ports. What a test learns of
// the gateway it reads from the gateway's own database, opened beside it, or
// from the traffic the proxy watches go by; what a test changes in it is a
// ledger correction or a change to its tables, never a route of its own.

const PAGE_SOCKET = "/v1/tab-audio";
const UNTIL_TIMEOUT_MS = 10_000;
const UNTIL_POLL_MS = 20;

export async function startTestbed(options = {}) {
  const dir = mkdtempSync(join(tmpdir(), "veloro-testbed-"));
  const started = [];
  try {
    const speech = await startSpeechStandIn({ timers: options.timers, now: options.now });
    started.push(speech);
    const language = await startLanguageStandIn({ wordDelayMs: 0, ...options.language });
    started.push(language);
    const payment = await startPaymentStandIn({ retryDelaysMs: [50, 100, 200, 400] });
    started.push(payment);

    const databasePath = join(dir, "gateway.sqlite");
    const config = loadConfig({
      VELORO_GATEWAY_LISTEN: "127.0.0.1:0",
      VELORO_GATEWAY_DATABASE_URL: `sqlite:${databasePath}`,
      ...(options.credential ? { VELORO_SESSION_CREDENTIAL: options.credential } : {}),
      VELORO_STT_API_URL: speech.origin,
      VELORO_STT_API_KEY: speech.apiKey,
      VELORO_LLM_BASE_URL: language.baseUrl,
      VELORO_LLM_API_KEY: language.apiKey,
      VELORO_LLM_MODEL: language.models[0],
      VELORO_PAYMENT_API_URL: payment.apiUrl,
      VELORO_PAYMENT_SECRET_KEY: payment.secretKey,
      VELORO_PAYMENT_WEBHOOK_SECRET: payment.webhookSecret,
    });
    for (const name of ["trialSeconds", "initialCredits", "accessTokenTtlSec", "heartbeatSec", "maxActiveGroups"]) {
      if (options[name] !== undefined) config[name] = options[name];
    }
    const gateway = await outOfSightOfTheDom(() => startGateway(config, { logger: silentLogger, now: options.now }));
    started.push(gateway);
    payment.webhookUrl = `${gateway.url}/v1/payments/webhook`;
    const proxy = await startFaultProxy({ target: gateway.url });
    started.push(proxy);
    const db = new SqliteDatabase(databasePath);
    started.push(db);
    return testbed({ dir, db, gateway, proxy, speech, language, payment, now: options.now ?? Date.now, started });
  } catch (error) {
    await Promise.allSettled(started.reverse().map((part) => part.close()));
    rmSync(dir, { recursive: true, force: true });
    throw error;
  }
}

// The pages' unit tests run beside a DOM (jsdom), which the language model's
// SDK takes for a browser and refuses to start in. The gateway is a server
// here as everywhere, so it is started with the DOM's window out of sight.
async function outOfSightOfTheDom(start) {
  const window = Object.getOwnPropertyDescriptor(globalThis, "window");
  if (!window?.configurable) return start();
  delete globalThis.window;
  try {
    return await start();
  } finally {
    Object.defineProperty(globalThis, "window", window);
  }
}

const accountOf = (row) => ({
  id: row.id,
  deviceId: row.device_id,
  saldo: Number(row.saldo),
  trialTotal: row.trial_total_ms / 1000,
  trialUsed: row.trial_used_ms / 1000,
  bought: row.bought !== 0,
});

const sessionOf = (row) => ({
  id: row.id,
  deviceId: row.device_id,
  secondsConsumed: row.consumed_ms / 1000,
  creditsCharged: row.credits_charged,
  ended: row.ended_at !== null,
});

function testbed({ dir, db, gateway, proxy, speech, language, payment, now, started }) {
  // What only the answers tell: the speech session a grant was handed out
  // for, and the pairing code last shown for a group (the gateway keeps its hash).
  const sessionByGrant = new Map();
  const codes = new Map();
  proxy.traffic.on("answer", ({ method, path, status, body }) => {
    if (status >= 300 || method !== "POST" || body === null) return;
    if (path === "/v1/stt/token") sessionByGrant.set(body.sttToken, body.sessionId);
    const code = /^\/v1\/groups\/([^/]+)\/pairing-hash$/.exec(path);
    if (code) codes.set(decodeURIComponent(code[1]), body.hash);
  });

  // The app's pages on the live socket, as the messages through the proxy show them.
  const pages = new Map();
  const watch = (event) => {
    if (event.path !== PAGE_SOCKET) return;
    if (!pages.has(event.id)) pages.set(event.id, { token: null, grupos: null, subscribed: false, received: [] });
  };
  proxy.traffic.on("socket", watch);
  proxy.traffic.on("close", (event) => pages.delete(event.id));
  proxy.traffic.on("message", (event) => {
    const page = pages.get(event.id);
    if (!page) return;
    let message;
    try {
      message = JSON.parse(event.data);
    } catch {
      return;
    }
    if (event.from === "client") {
      if (message.t === "hello") page.token = message.token ?? null;
      if (message.t === "subscribe") page.grupos = message.grupos ?? null;
      return;
    }
    page.received.push(message);
    if (message.t === "subscribed") page.subscribed = true;
    if (message.t === "error" && message.code === "token_invalido") page.subscribed = false;
  });

  // Resolves once `check` (which may be async) holds, looked at after every
  // message through the proxy and, for what only the database shows, every
  // few milliseconds; fails after a bounded wait.
  const until = async (check, timeoutMs = UNTIL_TIMEOUT_MS) => {
    const deadline = Date.now() + timeoutMs;
    while (!(await check())) {
      if (Date.now() > deadline) throw new Error(`a condição não se cumpriu em ${timeoutMs} ms: ${check}`);
      await new Promise((resolve) => {
        const done = () => {
          clearTimeout(timer);
          proxy.traffic.off("message", done).off("close", done);
          resolve();
        };
        const timer = setTimeout(done, UNTIL_POLL_MS);
        proxy.traffic.on("message", done).on("close", done);
      });
    }
  };

  const accountRows = () =>
    db.query(
      `SELECT a.*, COALESCE((SELECT SUM(amount) FROM ledger l WHERE l.account_id = a.id), 0) AS saldo
       FROM accounts a ORDER BY a.created_at, a.rowid`,
    );
  const accountIdOf = async (deviceId) => {
    const [row] = await db.query("SELECT id FROM accounts WHERE device_id = $1", [deviceId]);
    if (!row) throw new Error(`nenhuma conta para o dispositivo ${deviceId}`);
    return row.id;
  };
  const groupOf = async (row) => ({
    id: row.id,
    nome: row.nome,
    creditos: Math.floor(row.wallet_ms / 60_000),
    arquivado: row.archived !== 0,
    codigo: codes.get(row.id) ?? null,
    resultados: await db.query("SELECT kind, titulo, texto FROM group_results WHERE group_id = $1 ORDER BY created_at, rowid", [row.id]),
  });

  const origin = proxy.origin;
  return {
    port: proxy.port,
    origin,
    baseUrl: proxy.baseUrl,
    gatewayOrigin: gateway.url,
    sttUrl: speech.url,
    speech,
    language,
    payment,
    faults: proxy.faults,
    sever: (path) => proxy.sever(path),
    traffic: proxy.traffic,
    database: db,

    async accounts() {
      return (await accountRows()).map(accountOf);
    },
    async account(deviceId) {
      return (await this.accounts()).find((account) => account.deviceId === deviceId);
    },
    async accessTokenCount() {
      const [row] = await db.query("SELECT COUNT(*) AS n FROM access_tokens");
      return Number(row.n);
    },
    async sessions() {
      const rows = await db.query(
        "SELECT s.*, a.device_id FROM stt_sessions s JOIN accounts a ON a.id = s.account_id ORDER BY s.created_at, s.rowid",
      );
      return rows.map(sessionOf);
    },
    async session(id) {
      return (await this.sessions()).find((session) => session.id === id);
    },
    // Pays as the hosted page's button does; resolves once the webhook's delivery to the gateway ended.
    async payCheckout(url) {
      const id = /\/c\/pay\/([^/?#]+)/.exec(new URL(url).pathname)?.[1];
      if (!id) throw new Error(`não é o endereço de uma página de pagamento: ${url}`);
      const session = await payment.pay(decodeURIComponent(id));
      const delivery = payment.deliveries.find((d) => d.eventId === payment.events.find((e) => e.data.object.id === session.id)?.id);
      if (!delivery?.delivered) throw new Error(`o gateway não recebeu o aviso de pagamento da sessão ${session.id}`);
      return session;
    },
    sessionIdOf(connection) {
      return connection.auth.token === undefined ? undefined : sessionByGrant.get(connection.auth.token);
    },

    // A correction in the ledger brings the balance to `saldo`, as an operator's would.
    async setBalance(deviceId, saldo) {
      const accountId = await accountIdOf(deviceId);
      await db.transaction(async (tx) => {
        const [row] = await tx.query("SELECT COALESCE(SUM(amount), 0) AS saldo FROM ledger WHERE account_id = $1", [accountId]);
        const amount = saldo - Number(row.saldo);
        if (amount === 0) return;
        const id = randomUUID();
        await tx.run(
          "INSERT INTO ledger (id, account_id, kind, amount, idempotency_key, reference, created_at) VALUES ($1, $2, 'correction', $3, $4, 'teste', $5)",
          [id, accountId, amount, `correction:${id}`, now()],
        );
      });
    },
    async useUpTrial(deviceId) {
      await db.run("UPDATE accounts SET trial_used_ms = trial_total_ms WHERE id = $1", [await accountIdOf(deviceId)]);
    },
    // An operator's correction of a group's wallet to `segundos` of audio.
    async setWallet(grupoId, segundos) {
      await db.run("UPDATE tab_groups SET wallet_ms = $1 WHERE id = $2", [Math.round(segundos * 1000), grupoId]);
    },
    async revokeAccessTokens() {
      await db.run("UPDATE access_tokens SET revoked_at = $1 WHERE revoked_at IS NULL", [now()]);
    },

    async groups() {
      return Promise.all((await db.query("SELECT * FROM tab_groups ORDER BY created_at, rowid")).map(groupOf));
    },
    async group(id) {
      const [row] = await db.query("SELECT * FROM tab_groups WHERE id = $1", [id]);
      return row ? groupOf(row) : undefined;
    },
    tabAudio: {
      get pages() {
        return [...pages.values()];
      },
      until,
      // Speaks an utterance of `seconds` on `tab` that no page should show,
      // and resolves once it has gone by: the speech stand-in sent its final
      // line on the tab's stream, and the tab heard a budget the gateway
      // published after reading that line.
      async speakUnheard(tab, seconds) {
        const stream = speech.connections.filter((c) => c.auth.scheme === "token").at(-1);
        if (!stream) throw new Error("a aba ainda não abriu sua transcrição");
        const line = TabExtension.heard(seconds);
        tab.speak(seconds);
        await stream.waitForSent((m) => m?.type === "Results" && m.is_final === true && m.channel.alternatives[0]?.transcript === line);
        const { segundosRestantes } = tab.budget;
        tab.silence(1);
        await tab.seen((m) => m.t === "budget" && m.segundosRestantes < segundosRestantes);
      },
    },
    until,

    async close() {
      await Promise.allSettled(started.reverse().map((part) => part.close()));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
