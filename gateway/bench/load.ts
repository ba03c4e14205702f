// Load generator: 500 simulated devices for 60 s against the gateway on
// SQLite and on PostgreSQL, each in its own process, beside node:http's own
// minimal handler driven the same way on the same machine. Every device
// signs in, then loops: credits, a speech token and its heartbeats, a paid
// action, a streamed chat, now and then a checkout paid by a signed webhook.
// Prints p50/p99 per route and the errors, then checks that every ledger
// balances exactly against what was metered and bought.
//
//   npm --prefix gateway run bench                 # 500 devices, 60 s each
//   VELORO_BENCH_DEVICES=50 VELORO_BENCH_SECONDS=10 npm --prefix gateway run bench
import { spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { closeSync, mkdtempSync, openSync, rmSync } from "node:fs";
import { createServer as createNetServer, type AddressInfo } from "node:net";
import { fileURLToPath } from "node:url";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as delay } from "node:timers/promises";
import Stripe from "stripe";
import { openDatabase } from "../test/support/gateway.ts";
import { startCluster } from "../test/support/postgres.ts";
import { LLM_KEY, PAYMENT_KEY, SPEECH_KEY, WEBHOOK_SECRET } from "../test/support/providers.ts";

const DEVICES = Number(process.env.VELORO_BENCH_DEVICES ?? 500);
const SECONDS = Number(process.env.VELORO_BENCH_SECONDS ?? 60);
const CREDENTIAL = "credencial-do-banco";

type Samples = Map<string, { ms: number[]; errors: number }>;

function record(samples: Samples, route: string, ms: number, ok: boolean) {
  let entry = samples.get(route);
  if (!entry) samples.set(route, (entry = { ms: [], errors: 0 }));
  entry.ms.push(ms);
  if (!ok) entry.errors += 1;
}

const quantile = (sorted: number[], q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
const think = () => delay(150 + Math.random() * 350);

async function timed<T>(samples: Samples, route: string, work: () => Promise<{ ok: boolean; value: T }>): Promise<T | undefined> {
  const started = performance.now();
  try {
    const { ok, value } = await work();
    record(samples, route, performance.now() - started, ok);
    return ok ? value : undefined;
  } catch {
    record(samples, route, performance.now() - started, false);
    return undefined;
  }
}

const signer = new Stripe("sk_test_banco");

interface Tally {
  actionsDebited: number;
  purchases: Set<string>;
}

async function device(origin: string, n: number, until: number, samples: Samples, stripeUrl: string, tally: Tally) {
  const json = async (route: string, path: string, body?: unknown, token?: string) =>
    timed(samples, route, async () => {
      const res = await fetch(`${origin}${path}`, {
        method: body === undefined ? "GET" : "POST",
        headers: { "Content-Type": "application/json", ...(token ? { Authorization: `Bearer ${token}` } : {}) },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const value = (await res.json().catch(() => null)) as any;
      return { ok: res.ok, value };
    });
  await delay(Math.random() * 1000);
  const auth = await json("POST /v1/auth/token", "/v1/auth/token", { credencialSessao: CREDENTIAL, deviceId: `bench-${n}` });
  if (!auth) return;
  const token = auth.accessToken as string;
  let round = 0;
  while (Date.now() < until) {
    round += 1;
    await json("GET /v1/credits", "/v1/credits", undefined, token);
    await think();
    const stt = await json("POST /v1/stt/token", "/v1/stt/token", {}, token);
    for (let beat = 0; stt && beat < 3 && Date.now() < until; beat++) {
      await think();
      await json("POST /v1/stt/sessions/:id/heartbeat", `/v1/stt/sessions/${stt.sessionId}/heartbeat`, {}, token);
    }
    if (stt) await json("POST /v1/stt/sessions/:id/end", `/v1/stt/sessions/${stt.sessionId}/end`, {}, token);
    await think();
    const action = await json("POST /v1/assistants/:a/acoes/:b", "/v1/assistants/reuniao/acoes/resumir", { input: "falamos do prazo de sexta", nivel: "economico" }, token);
    if (action) tally.actionsDebited += action.uso.creditosDebitados as number;
    await think();
    await timed(samples, "POST /v1/chat/completions", async () => {
      const res = await fetch(`${origin}/v1/chat/completions`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
        body: JSON.stringify({ stream: true, messages: [{ role: "user", content: "Qual o prazo?" }] }),
      });
      const text = await res.text();
      return { ok: res.ok && text.includes("[DONE]"), value: null };
    });
    if (round === 2) {
      const checkout = await json("POST /v1/checkout", "/v1/checkout", { sku: "creditos-2990" }, token);
      if (checkout) {
        const id = (checkout.url as string).split("/").at(-1)!;
        const session = (await (await fetch(`${stripeUrl}/v1/checkout/sessions/${id}`, { headers: { Authorization: `Bearer ${PAYMENT_KEY}` } })).json()) as Record<string, unknown>;
        const payload = JSON.stringify({
          id: `evt_${id}`,
          object: "event",
          type: "checkout.session.completed",
          data: { object: { ...session, payment_status: "paid", status: "complete" } },
        });
        // Delivered twice, as providers do: the second must credit nothing.
        for (let i = 0; i < 2; i++) {
          const ok = await timed(samples, "POST /v1/payments/webhook", async () => {
            const res = await fetch(`${origin}/v1/payments/webhook`, {
              method: "POST",
              headers: { "Content-Type": "application/json", "Stripe-Signature": signer.webhooks.generateTestHeaderString({ payload, secret: WEBHOOK_SECRET }) },
              body: payload,
            });
            await res.arrayBuffer();
            return { ok: res.ok, value: true };
          });
          if (ok) tally.purchases.add(`bench-${n}`);
        }
      }
    }
    await think();
  }
}

async function drive(origin: string, stripeUrl: string) {
  const samples: Samples = new Map();
  const tally: Tally = { actionsDebited: 0, purchases: new Set() };
  const until = Date.now() + SECONDS * 1000;
  await Promise.all(Array.from({ length: DEVICES }, (_, n) => device(origin, n, until, samples, stripeUrl, tally)));
  return { samples, tally };
}

// A child process's first line on stdout, then nothing more is read from it.
async function firstLine(child: ChildProcess): Promise<string> {
  const lines = createInterface({ input: child.stdout! });
  const [line] = (await once(lines, "line")) as [string];
  lines.close();
  child.stdout!.resume();
  return line;
}

// The gateway as `npm start` runs it, its request log going to a file so
// that a busy reader never holds its writes; ready once /readyz answers.
async function startGateway(env: NodeJS.ProcessEnv, logFile: string): Promise<{ child: ChildProcess; url: string }> {
  const port = await freePort();
  const log = openSync(logFile, "a");
  const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], {
    cwd: fileURLToPath(new URL("..", import.meta.url)),
    env: { PATH: process.env.PATH, HOME: process.env.HOME, VELORO_GATEWAY_LISTEN: `127.0.0.1:${port}`, ...env },
    stdio: ["ignore", log, "inherit"],
  });
  closeSync(log);
  const url = `http://127.0.0.1:${port}`;
  for (let attempt = 0; ; attempt++) {
    const ready = await fetch(`${url}/readyz`).then((r) => r.ok, () => false);
    if (ready) return { child, url };
    if (attempt > 200 || child.exitCode !== null) throw new Error(`the gateway did not start; see ${logFile}`);
    await delay(50);
  }
}

async function freePort(): Promise<number> {
  const server = createNetServer();
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// node:http's own minimal handler, in a process of its own like the gateway.
async function baseline(): Promise<Samples> {
  const child = spawn(process.execPath, ["-e", `require("node:http").createServer((q,s)=>{s.writeHead(200,{"Content-Type":"application/json"});s.end('{"ok":true}')}).listen(0,"127.0.0.1",function(){console.log(this.address().port)})`], { stdio: ["ignore", "pipe", "inherit"] });
  const port = await firstLine(child);
  const samples: Samples = new Map();
  const until = Date.now() + SECONDS * 1000;
  await Promise.all(
    Array.from({ length: DEVICES }, async () => {
      await delay(Math.random() * 1000);
      while (Date.now() < until) {
        await timed(samples, "GET / (node:http)", async () => {
          const res = await fetch(`http://127.0.0.1:${port}/`);
          await res.arrayBuffer();
          return { ok: res.ok, value: null };
        });
        await think();
      }
    }),
  );
  child.kill();
  return samples;
}

function report(title: string, samples: Samples, base: { p50: number; p99: number }) {
  console.log(`\n${title}`);
  console.log("route".padEnd(40), "requests".padStart(9), "errors".padStart(7), "p50 ms".padStart(8), "p99 ms".padStart(8), "p50/base".padStart(9), "p99/base".padStart(9));
  for (const [route, { ms, errors }] of [...samples].sort()) {
    const sorted = [...ms].sort((a, b) => a - b);
    const p50 = quantile(sorted, 0.5);
    const p99 = quantile(sorted, 0.99);
    console.log(route.padEnd(40), String(ms.length).padStart(9), String(errors).padStart(7), p50.toFixed(2).padStart(8), p99.toFixed(2).padStart(8), (p50 / base.p50).toFixed(1).padStart(9), (p99 / base.p99).toFixed(1).padStart(9));
  }
}

async function checkLedger(databaseUrl: string, tally: Tally): Promise<string[]> {
  const db = openDatabase(databaseUrl);
  const problems: string[] = [];
  try {
    const [speech] = await db.query<{ debited: number }>("SELECT -COALESCE(SUM(amount), 0) AS debited FROM ledger WHERE kind = 'speech'");
    const [charged] = await db.query<{ charged: number; unfinished: number }>(
      "SELECT COALESCE(SUM(credits_charged), 0) AS charged, SUM(CASE WHEN ended_at IS NULL THEN 1 ELSE 0 END) AS unfinished FROM stt_sessions",
    );
    const wrongMinutes = await db.query("SELECT id FROM stt_sessions WHERE credits_charged <> (credit_ms + 59999) / 60000");
    const [actions] = await db.query<{ debited: number }>("SELECT -COALESCE(SUM(amount), 0) AS debited FROM ledger WHERE kind = 'paid_action'");
    const [bought] = await db.query<{ n: number; credits: number }>("SELECT COUNT(*) AS n, COALESCE(SUM(amount), 0) AS credits FROM ledger WHERE kind = 'purchase'");
    const [accounts] = await db.query<{ n: number }>("SELECT COUNT(*) AS n FROM accounts");
    const [total] = await db.query<{ total: number }>("SELECT COALESCE(SUM(amount), 0) AS total FROM ledger");
    const expected = Number(accounts!.n) * 20 + Number(bought!.credits) - Number(speech!.debited) - Number(actions!.debited);
    if (Number(speech!.debited) !== Number(charged!.charged)) problems.push(`speech debits ${speech!.debited} ≠ minutes charged ${charged!.charged}`);
    if (wrongMinutes.length > 0) problems.push(`${wrongMinutes.length} sessions charged other than one credit per started minute`);
    if (Number(actions!.debited) !== tally.actionsDebited) problems.push(`paid actions debited ${actions!.debited} ≠ answered ${tally.actionsDebited}`);
    if (Number(bought!.n) !== tally.purchases.size) problems.push(`purchases credited ${bought!.n} ≠ paid ${tally.purchases.size}`);
    if (Number(total!.total) !== expected) problems.push(`ledger sum ${total!.total} ≠ grants + purchases − speech − actions ${expected}`);
    console.log(
      `ledger: ${accounts!.n} accounts, ${bought!.n} purchases (+${bought!.credits}), speech −${speech!.debited}, actions −${actions!.debited}, sum ${total!.total}: ${problems.length ? "MISMATCH" : "balances exactly"}`,
    );
  } finally {
    await db.close();
  }
  return problems;
}

const providers = spawn(process.execPath, ["--import", "tsx", fileURLToPath(new URL("providers.ts", import.meta.url))], { stdio: ["ignore", "pipe", "inherit"] });
const urls = JSON.parse(await firstLine(providers)) as { grant: string; model: string; stripe: string };
const cluster = await startCluster();
const dir = mkdtempSync(join(tmpdir(), "vgw-bench-"));
const problems: string[] = [];
try {
  console.log(`${DEVICES} devices, ${SECONDS} s per target`);
  const base = await baseline();
  const baseSorted = [...base.get("GET / (node:http)")!.ms].sort((a, b) => a - b);
  const baseFigures = { p50: quantile(baseSorted, 0.5), p99: quantile(baseSorted, 0.99) };
  report("baseline: node:http minimal handler", base, baseFigures);
  for (const [name, databaseUrl] of [
    ["SQLite", `sqlite:${join(dir, "bench.sqlite")}`],
    ["PostgreSQL", await cluster.database()],
  ] as const) {
    const gateway = await startGateway(
      {
        VELORO_GATEWAY_DATABASE_URL: databaseUrl,
        VELORO_SESSION_CREDENTIAL: CREDENTIAL,
        VELORO_GATEWAY_TRIAL_SECONDS: "0",
        VELORO_STT_API_URL: urls.grant,
        VELORO_STT_API_KEY: SPEECH_KEY,
        VELORO_LLM_BASE_URL: `${urls.model}/v1`,
        VELORO_LLM_API_KEY: LLM_KEY,
        VELORO_LLM_MODEL: "modelo-banco",
        VELORO_PAYMENT_API_URL: urls.stripe,
        VELORO_PAYMENT_SECRET_KEY: PAYMENT_KEY,
        VELORO_PAYMENT_WEBHOOK_SECRET: WEBHOOK_SECRET,
      },
      join(dir, `${name}.log`),
    );
    const { samples, tally } = await drive(gateway.url, urls.stripe);
    report(`gateway on ${name}`, samples, baseFigures);
    gateway.child.kill("SIGTERM");
    await once(gateway.child, "exit");
    problems.push(...(await checkLedger(databaseUrl, tally)).map((p) => `${name}: ${p}`));
  }
} finally {
  providers.kill("SIGTERM");
  await cluster.stop();
  rmSync(dir, { recursive: true, force: true });
}
if (problems.length) {
  console.error(problems.join("\n"));
  process.exit(1);
}
