import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo, Socket } from "node:net";
import type { App } from "./app.ts";
import { LocalBus, PostgresBus, type GroupBus } from "./bus.ts";
import type { GatewayConfig } from "./config.ts";
import type { Database } from "./db/database.ts";
import { migrate } from "./db/migrations.ts";
import { PostgresDatabase } from "./db/postgres.ts";
import { SqliteDatabase } from "./db/sqlite.ts";
import { unauthenticated } from "./errors.ts";
import { applyCors, correlationIdOf, readJsonBody, sendError } from "./http.ts";
import { jsonLogger, type Logger } from "./log.ts";
import { GatewayMetrics } from "./metrics.ts";
import { OpenAiCompatibleModel } from "./providers/llm.ts";
import { StripeCheckout } from "./providers/payment.ts";
import { SpeechGrantClient } from "./providers/speech.ts";
import { RateLimiter } from "./rateLimit.ts";
import { Repository } from "./repository.ts";
import { matchRoute, type Route } from "./routes.ts";
import { TabAudioHub } from "./tabAudio.ts";

export interface RunningGateway {
  url: string;
  port: number;
  close(): Promise<void>;
}

export interface StartOptions {
  logger?: Logger;
  /** The clock of token lifetimes and metering; the system's when absent. */
  now?: () => number;
}

// How long a shutdown waits for open requests before it cuts them.
const SHUTDOWN_GRACE_MS = 10_000;

async function openDatabase(config: GatewayConfig): Promise<Database> {
  return config.database.kind === "sqlite" ? new SqliteDatabase(config.database.path) : new PostgresDatabase(config.database.url);
}

export async function startGateway(config: GatewayConfig, options: StartOptions = {}): Promise<RunningGateway> {
  const log = options.logger ?? jsonLogger();
  const db = await openDatabase(config);
  try {
    await migrate(db);
  } catch (error) {
    await db.close().catch(() => undefined);
    throw error;
  }
  const repository = new Repository(db, {
    trialSeconds: config.trialSeconds,
    initialCredits: config.initialCredits,
    accessTokenTtlSec: config.accessTokenTtlSec,
    heartbeatSec: config.heartbeatSec,
    maxActiveGroups: config.maxActiveGroups,
    now: options.now,
  });
  const operatorLog = (msg: string, fields?: Record<string, unknown>) => log("error", msg, { operator: true, ...fields });
  const bus: GroupBus =
    db instanceof PostgresDatabase ? await PostgresBus.start(db, (error) => log("error", "group bus", { error: error.message })) : new LocalBus();
  const metrics = new GatewayMetrics(repository);
  const limiter = new RateLimiter(config.limits.rateBurst, config.limits.ratePerSecond);
  const app: App = {
    config,
    repository,
    bus,
    metrics,
    log,
    limiter,
    speech: config.speech && new SpeechGrantClient(config.speech, operatorLog),
    llm: config.llm && new OpenAiCompatibleModel(config.llm, operatorLog),
    payment: config.payment && new StripeCheckout(config.payment, operatorLog),
  };
  const hub = new TabAudioHub(repository, bus, metrics, log, config.limits.maxSockets, config.speech);

  const server = createServer(
    {
      headersTimeout: config.limits.headersTimeoutMs,
      requestTimeout: config.limits.requestTimeoutMs,
      keepAliveTimeout: config.limits.keepAliveTimeoutMs,
      // How often the time-outs above are checked; Node's default (30 s) would let a slow client stay three times as long.
      connectionsCheckingInterval: 1000,
    },
    (req, res) => handle(app, req, res),
  );
  server.maxConnections = config.limits.maxConnections;
  guardSlowClients(server, config.limits);
  server.on("upgrade", (req, socket, head) => {
    socket.on("error", () => {});
    const pathname = new URL(req.url ?? "/", "http://gateway").pathname;
    if (!hub.handles(pathname)) {
      socket.end("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    (socket as Socket).setTimeout(0);
    (socket as Socket).removeAllListeners("timeout");
    hub.handleUpgrade(req, socket, head, pathname);
  });
  server.on("clientError", (error: NodeJS.ErrnoException, socket) => {
    const status = error.code === "ERR_HTTP_REQUEST_TIMEOUT" ? "408 Request Timeout" : "400 Bad Request";
    if (socket.writable) socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    else socket.destroy();
  });

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(config.port, config.host, () => {
      server.off("error", reject);
      resolve();
    });
  });
  const { port } = server.address() as AddressInfo;
  const host = config.host.includes(":") ? `[${config.host}]` : config.host;
  const prune = setInterval(() => repository.pruneExpired().catch((error: Error) => log("warn", "prune failed", { error: error.message })), 60_000);
  prune.unref();

  let closing: Promise<void> | null = null;
  // While closing, a connection whose answer just finished is let go at once
  // instead of idling until its keep-alive runs out.
  server.on("request", (_req, res: ServerResponse) => {
    res.on("finish", () => {
      if (closing) setImmediate(() => server.closeIdleConnections());
    });
  });
  const close = () => {
    closing ??= (async () => {
      clearInterval(prune);
      limiter.close();
      const drained = new Promise<void>((resolve) => server.close(() => resolve()));
      server.closeIdleConnections();
      hub.close();
      const cut = setTimeout(() => {
        server.closeAllConnections();
        hub.terminate();
      }, SHUTDOWN_GRACE_MS);
      await drained;
      clearTimeout(cut);
      hub.terminate();
      await bus.close();
      await db.close();
    })();
    return closing;
  };
  log("info", "gateway listening", { url: `http://${host}:${port}`, database: config.database.kind });
  return { url: `http://${host}:${port}`, port, close };
}

// Slow clients cannot hold a connection: its headers must arrive within the
// header time-out and its whole request within the request time-out, on
// every request of a kept-alive connection. Node's own checks of the same
// limits run on a timer that lets a connection that never sends a byte stay
// far longer; a socket timer of our own measures each connection's silence.
function guardSlowClients(server: Server, limits: GatewayConfig["limits"]): void {
  const refuse = (socket: Socket) => {
    if (socket.writable) socket.end("HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    socket.destroySoon();
  };
  server.on("connection", (socket: Socket) => {
    socket.setTimeout(limits.headersTimeoutMs);
    socket.on("timeout", () => {
      const res = (socket as Socket & { _httpMessage?: ServerResponse })._httpMessage;
      // An answer being streamed is bounded by its route, not here.
      if (res && res.headersSent) return;
      refuse(socket);
    });
  });
  server.on("request", (req: IncomingMessage, res: ServerResponse) => {
    const socket = req.socket;
    socket.setTimeout(limits.requestTimeoutMs);
    res.on("finish", () => {
      if (!socket.destroyed) socket.setTimeout(limits.keepAliveTimeoutMs + limits.headersTimeoutMs);
    });
  });
}

async function authenticate(app: App, req: IncomingMessage) {
  const match = /^Bearer (\S{1,512})$/.exec(req.headers.authorization ?? "");
  const account = match ? await app.repository.accountForToken(match[1]!) : null;
  if (!account) throw unauthenticated();
  return account;
}

async function handle(app: App, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const started = process.hrtime.bigint();
  const correlationId = correlationIdOf(res);
  let routeName = "unknown";
  // "close" rather than "finish": a stream the client left is counted too.
  res.on("close", () => {
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    app.metrics.requests.inc({ route: routeName, status: String(res.statusCode) });
    app.metrics.latency.observe({ route: routeName }, seconds);
    app.log("info", "request", { method: req.method, route: routeName, status: res.statusCode, ms: Math.round(seconds * 1e4) / 10, correlationId });
  });
  try {
    applyCors(req, res);
    if (req.method === "OPTIONS") {
      routeName = "OPTIONS";
      res.writeHead(204);
      res.end();
      return;
    }
    const url = new URL(req.url ?? "/", "http://gateway");
    const { route, params } = matchRoute(req.method ?? "GET", url.pathname);
    routeName = `${route.method} ${route.pattern}`;
    const account = route.auth ? await authenticate(app, req) : undefined;
    if (account) app.limiter.take(`account:${account.id}`);
    await route.handler({
      req,
      res,
      params,
      url,
      app,
      account: account as NonNullable<typeof account>,
      body: () => readJsonBody(req, (route as Route).maxBodyBytes),
    });
  } catch (error) {
    if (!(error instanceof Error && "status" in error)) app.log("error", "request failed", { route: routeName, correlationId, error: (error as Error)?.message });
    sendError(res, error);
  }
}
