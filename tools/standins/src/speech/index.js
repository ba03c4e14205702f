import { createHash, randomBytes, randomUUID, timingSafeEqual } from "node:crypto";
import { EventEmitter, once } from "node:events";
import { createServer } from "node:http";
import { WebSocketServer } from "ws";
import { BodyTooLarge, closeServer, listen, readBody, sendJson } from "../http.js";
import { Connection } from "./connection.js";
import { GrantError, Grants } from "./grants.js";
import { ListenQueryError, readListenQuery } from "./listenQuery.js";
import { metadata } from "./messages.js";
import { int16Samples, markerResponder } from "./responder.js";

export { DEFAULT_TTL_SECONDS } from "./grants.js";
export { metadata, results, speechMarker, speechStarted, utteranceEnd } from "./messages.js";

// Stand-in for the speech provider: the token grant, and the live
// websocket with its documented query, subprotocols, messages and closes.
// It answers a test's script when handed one, otherwise a marker of the
// speech it heard.

export const IDLE_TIMEOUT_MS = 10_000;
// The provider's close when nothing arrived in time.
export const IDLE_CLOSE = { code: 1011, reason: "NET-0001" };

const CONTROL_TYPES = new Set(["KeepAlive", "Finalize", "CloseStream"]);

const systemTimers = {
  setTimeout: (handler, ms) => setTimeout(handler, ms),
  clearTimeout: (handle) => clearTimeout(handle),
};

function sameSecret(given, expected) {
  const a = Buffer.from(given ?? "");
  const b = Buffer.from(expected);
  return a.length === b.length && timingSafeEqual(a, b);
}

function errorBody(code, message) {
  return { err_code: code, err_msg: message, request_id: randomUUID() };
}

function refuse(socket, status, text, code, message) {
  const body = JSON.stringify(errorBody(code, message));
  socket.end(
    `HTTP/1.1 ${status} ${text}\r\nContent-Type: application/json\r\ndg-error: ${message.replace(/[^\x20-\x7e]/g, "?")}\r\n` +
      `Content-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
  );
}

function parseControl(text) {
  try {
    const value = JSON.parse(text);
    return CONTROL_TYPES.has(value?.type) ? value.type : null;
  } catch {
    return null;
  }
}

export function isScriptStep(step) {
  return (
    typeof step === "object" &&
    step !== null &&
    (step.afterAudio === undefined || Number.isInteger(step.afterAudio)) &&
    (step.send !== undefined || (typeof step.close === "object" && step.close !== null))
  );
}

export async function startSpeechStandIn(options = {}) {
  const { host = "127.0.0.1", port = 0, apiKey = randomBytes(20).toString("hex"), timers = systemTimers, now = () => Date.now(), record = true } = options;
  const grants = new Grants(now);
  const events = new EventEmitter();
  const scripts = [];
  const connections = [];
  let connectionCount = 0;
  const wss = new WebSocketServer({ noServer: true, handleProtocols: (offered) => [...offered][0] ?? false });

  // Who is calling: the key as "token", or a live grant as "bearer",
  // from the subprotocols a browser can set or the header a server sends.
  const authOf = (req, protocols) => {
    const [scheme, credential] =
      protocols.length === 2 ? protocols : ((req.headers.authorization ?? "").match(/^(\S+)\s+(\S+)$/)?.slice(1) ?? []);
    const kind = scheme?.toLowerCase();
    if (kind === "token" && sameSecret(credential, apiKey)) return { scheme: "token" };
    if (kind === "bearer" && grants.valid(credential)) return { scheme: "bearer", token: credential };
    return null;
  };

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://standin");
    if (url.pathname.startsWith("/_standin/")) return control(req, res, url.pathname);
    if (req.method !== "POST" || url.pathname !== "/v1/auth/grant") {
      sendJson(res, 404, errorBody("NOT_FOUND", "rota desconhecida"));
      return;
    }
    const [scheme, credential] = (req.headers.authorization ?? "").split(/\s+/);
    if (scheme !== "Token" || !sameSecret(credential, apiKey)) {
      sendJson(res, 401, errorBody("INVALID_AUTH", "Invalid credentials."));
      return;
    }
    try {
      const text = (await readBody(req, 64 * 1024)).toString("utf8").trim();
      sendJson(res, 200, grants.issue(text === "" ? undefined : JSON.parse(text)));
    } catch (error) {
      if (error instanceof BodyTooLarge) sendJson(res, 413, errorBody("Bad Request", "corpo grande demais"));
      else if (error instanceof GrantError || error instanceof SyntaxError) sendJson(res, 400, errorBody("Bad Request", error.message));
      else sendJson(res, 500, errorBody("INTERNAL_SERVER_ERROR", "erro interno do stand-in"));
    }
  });

  // For tests in another process: hand over a script, read the connections.
  async function control(req, res, pathname) {
    if (req.method === "GET" && pathname === "/_standin/connections") return sendJson(res, 200, connections);
    if (req.method !== "POST" || pathname !== "/_standin/scripts") return sendJson(res, 404, errorBody("NOT_FOUND", "controle desconhecido"));
    let steps;
    try {
      steps = JSON.parse((await readBody(req, 1024 * 1024)).toString("utf8")).steps;
    } catch {
      steps = undefined;
    }
    if (!Array.isArray(steps) || !steps.every(isScriptStep)) return sendJson(res, 400, errorBody("Bad Request", "steps deve ser uma lista de passos com send ou close"));
    scripts.push(steps);
    sendJson(res, 200, { pendentes: scripts.length });
  }

  server.on("upgrade", (req, socket, head) => {
    socket.on("error", () => {});
    const url = new URL(req.url ?? "/", "http://standin");
    if (url.pathname !== "/v1/listen") return refuse(socket, 404, "Not Found", "NOT_FOUND", "rota desconhecida");
    let settings;
    try {
      settings = readListenQuery(url.searchParams);
    } catch (error) {
      return refuse(socket, 400, "Bad Request", "Bad Request", error instanceof ListenQueryError ? error.message : "parâmetros inválidos");
    }
    const protocols = (req.headers["sec-websocket-protocol"] ?? "")
      .split(",")
      .map((p) => p.trim())
      .filter(Boolean);
    const auth = authOf(req, protocols);
    if (!auth) return refuse(socket, 401, "Unauthorized", "INVALID_AUTH", "Invalid credentials.");
    wss.handleUpgrade(req, socket, head, (ws) => accept(ws, url.searchParams, settings, protocols, auth));
  });

  function accept(ws, query, settings, protocols, auth) {
    connectionCount += 1;
    const connection = new Connection(ws, { id: connectionCount, query, protocols, auth, openedAt: now() });
    const requestId = randomUUID();
    const created = new Date(now()).toISOString();
    const sha = createHash("sha256");
    const send = (message) => {
      connection.sent.push(message);
      if (ws.readyState === ws.OPEN) ws.send(typeof message === "string" ? message : JSON.stringify(message));
      connection.emit("change");
    };
    const script = scripts.shift();
    // Only raw 16-bit audio can be heard; other encodings get no results.
    const hears = !script && (settings.encoding ?? "linear16") === "linear16";
    const responder = hears ? markerResponder(settings, send, requestId) : null;
    let heardBytes = 0;
    let idle = null;
    const stillListening = () => {
      timers.clearTimeout(idle);
      idle = timers.setTimeout(() => ws.close(IDLE_CLOSE.code, IDLE_CLOSE.reason), IDLE_TIMEOUT_MS);
    };
    // CloseStream, or the older empty binary message: the last results,
    // the summary, then a normal close.
    const closeStream = () => {
      responder?.flush(false);
      const bytesPerSecond = 2 * settings.sampleRate * settings.channels;
      send(metadata({ requestId, sha256: sha.digest("hex"), created, duration: heardBytes / bytesPerSecond, channels: settings.channels, model: settings.model }));
      ws.close(1000, "");
    };
    stillListening();
    ws.on("message", (data, isBinary) => {
      if (connection.closed || ws.readyState !== ws.OPEN) return;
      if (isBinary) {
        connection.record(data);
        if (data.length === 0) {
          closeStream();
        } else {
          stillListening();
          sha.update(data);
          heardBytes += data.length;
          responder?.hear(int16Samples(data));
        }
      } else {
        const text = data.toString("utf8");
        const type = parseControl(text);
        if (type === null) connection.textMessages.push(text);
        else stillListening();
        if (type === "KeepAlive") connection.keepAlives += 1;
        else if (type === "Finalize") responder?.flush(true);
        else if (type === "CloseStream") closeStream();
      }
      connection.emit("change");
    });
    ws.on("close", (code, reason) => {
      timers.clearTimeout(idle);
      connection.audioChunks = [];
      connection.closedAt = now();
      connection.closed = { code, reason: reason.toString("utf8") };
      connection.emit("change");
      // A long-running stand-in keeps no history.
      if (!record) connections.splice(connections.indexOf(connection), 1);
    });
    ws.on("error", () => {});
    connections.push(connection);
    events.emit("connection", connection);
    if (script) playScript(ws, connection, script, send).catch(() => ws.terminate());
  }

  const { port: boundPort, origin } = await listen(server, host, port);
  return {
    port: boundPort,
    origin,
    url: `${origin.replace(/^http/, "ws")}/v1/listen`,
    apiKey,
    connections,
    events,
    // The next connection plays these steps instead of answering with markers.
    useScript(steps) {
      if (!Array.isArray(steps) || !steps.every(isScriptStep)) {
        throw new TypeError("o roteiro deve ser uma lista de passos com send ou close");
      }
      scripts.push(steps);
    },
    get pendingScripts() {
      return scripts.length;
    },
    async nextConnection(index = connections.length) {
      while (connections.length <= index) await once(events, "connection");
      return connections[index];
    },
    close() {
      for (const ws of wss.clients) ws.terminate();
      wss.close();
      return closeServer(server);
    },
  };
}

// Each step waits until `afterAudio` binary messages have arrived, then
// sends its message (an object as JSON, a string as it is) or closes.
async function playScript(ws, connection, steps, send) {
  for (const step of steps) {
    await connection.waitForAudio(step.afterAudio ?? 0);
    if (connection.closed) return;
    if (step.close) {
      ws.close(step.close.code ?? 1000, step.close.reason ?? "");
      return;
    }
    send(step.send);
  }
}
