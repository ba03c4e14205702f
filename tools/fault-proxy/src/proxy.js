import { createServer, request as httpRequest } from "node:http";
import { connect } from "node:net";
import { Transform } from "node:stream";
import { setTimeout as delay } from "node:timers/promises";
import { EventEmitter } from "node:events";
import { corsHeaders, faultAnswer } from "./answers.js";
import { FaultError, FaultPlan } from "./faults.js";
import { textMessageReader } from "./frames.js";

export { FaultError, FaultPlan, faultFrom } from "./faults.js";

// A reverse proxy for HTTP and websockets in front of the gateway, for the
// pages' tests: every call goes through untouched unless a fault was asked
// for it (see faults.js). Tests in the same process use `faults.add`;
// others POST the same object to /_faults on the proxy (GET lists what is
// pending, DELETE forgets it). The gateway itself has no such route.
// `traffic` lets a test in the same process watch what passes: the JSON
// answers and the websockets' text messages, read as they go by.

const MAX_WATCHED_ANSWER_BYTES = 256 * 1024;

// Emits "answer" {method, path, status, body} once a JSON answer has gone
// through whole; its body is the parsed JSON, or null when it is none.
function watchAnswer(traffic, req, answer) {
  if (!/^application\/json/.test(answer.headers["content-type"] ?? "")) return;
  const chunks = [];
  let size = 0;
  answer.on("data", (chunk) => {
    size += chunk.length;
    if (size <= MAX_WATCHED_ANSWER_BYTES) chunks.push(chunk);
  });
  answer.on("end", () => {
    let body = null;
    try {
      if (size <= MAX_WATCHED_ANSWER_BYTES) body = JSON.parse(Buffer.concat(chunks).toString("utf8"));
    } catch {
      body = null;
    }
    traffic.emit("answer", { method: req.method, path: new URL(req.url ?? "/", "http://proxy").pathname, status: answer.statusCode, body });
  });
}

const HOP_BY_HOP = new Set(["connection", "keep-alive", "proxy-connection", "upgrade", "te", "trailer"]);

function sendJson(res, status, value, headers = {}) {
  const body = JSON.stringify(value);
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(body), ...headers });
  res.end(body);
}

async function readJson(req) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > 64 * 1024) throw new FaultError("corpo grande demais.");
    chunks.push(chunk);
  }
  const text = Buffer.concat(chunks).toString("utf8").trim();
  try {
    return text === "" ? {} : JSON.parse(text);
  } catch {
    throw new FaultError("o corpo deve ser JSON.");
  }
}

// Passes a response's body through until `count` server-sent events (blocks
// ended by a blank line) have gone by, then waits on `hold` before the rest;
// `hold` resolves false when the caller has gone.
function gateAfterEvents(count, hold) {
  let seen = 0;
  let newline = false;
  let open = false;
  const release = async (stream, rest, callback) => {
    if (!(await hold())) {
      callback();
      stream.destroy();
      return;
    }
    open = true;
    callback(null, rest);
  };
  return new Transform({
    transform(chunk, _encoding, callback) {
      if (open) return callback(null, chunk);
      if (count === 0) return release(this, chunk, callback);
      for (let i = 0; i < chunk.length; i++) {
        const byte = chunk[i];
        if (byte === 13) continue;
        if (byte === 10 && newline && ++seen === count) {
          this.push(chunk.subarray(0, i + 1));
          return release(this, chunk.subarray(i + 1), callback);
        }
        newline = byte === 10;
      }
      callback(null, chunk);
    },
  });
}

export async function startFaultProxy({ target, host = "127.0.0.1", port = 0 }) {
  const upstreamUrl = new URL(target);
  const faults = new FaultPlan();
  const traffic = new EventEmitter();
  let socketCount = 0;
  const closing = new AbortController();
  const upgraded = new Set();
  // The browsers' ends of the websockets passed on, by path.
  const clientEnds = new Map();

  // Waits `ms` (or, without it, until the caller or the proxy goes); false once gone.
  const holdFor = async (ms, gone) => {
    const signal = AbortSignal.any([gone, closing.signal]);
    try {
      if (ms !== undefined) await delay(ms, undefined, { signal });
      else await new Promise((_, reject) => (signal.aborted ? reject(signal.reason) : signal.addEventListener("abort", reject, { once: true })));
      return true;
    } catch {
      return false;
    }
  };

  const forwardedHeaders = (req) => ({
    ...Object.fromEntries(Object.entries(req.headers).filter(([name]) => !HOP_BY_HOP.has(name))),
    host: upstreamUrl.host,
    "x-forwarded-for": req.socket.remoteAddress ?? "",
    "x-forwarded-host": req.headers.host ?? "",
    "x-forwarded-proto": "http",
  });

  function forward(req, res, gone, streamFault) {
    const upstream = httpRequest({ host: upstreamUrl.hostname, port: upstreamUrl.port, method: req.method, path: req.url, headers: forwardedHeaders(req) });
    upstream.on("response", (answer) => {
      const headers = Object.fromEntries(Object.entries(answer.headers).filter(([name]) => !HOP_BY_HOP.has(name)));
      res.writeHead(answer.statusCode ?? 502, answer.statusMessage, headers);
      res.flushHeaders();
      watchAnswer(traffic, req, answer);
      if (!streamFault) {
        answer.pipe(res);
        return;
      }
      const gate = gateAfterEvents(streamFault.stallAfterEvents, () => {
        faults.events.emit("held", { method: req.method, path: req.url });
        return holdFor(streamFault.stallMs, gone);
      });
      gate.on("close", () => res.destroy());
      answer.pipe(gate).pipe(res);
    });
    upstream.on("error", () => {
      if (res.headersSent) res.destroy();
      else sendJson(res, 502, { codigo: "gateway_inacessivel", mensagem: "O proxy de falhas não alcançou o gateway." }, corsHeaders(req.headers.origin));
    });
    req.pipe(upstream);
    // A caller that goes stops the call behind it too.
    res.on("close", () => {
      if (!res.writableFinished) upstream.destroy();
    });
  }

  async function control(req, res) {
    try {
      if (req.method === "POST") faults.add(await readJson(req));
      else if (req.method === "DELETE") faults.clear();
      else if (req.method !== "GET") throw new FaultError("use GET, POST ou DELETE.");
      sendJson(res, 200, { pendentes: faults.pending });
    } catch (error) {
      if (!(error instanceof FaultError)) throw error;
      sendJson(res, 400, { codigo: "requisicao_invalida", mensagem: error.message });
    }
  }

  const server = createServer(async (req, res) => {
    const pathname = new URL(req.url ?? "/", "http://proxy").pathname;
    if (pathname === "/_faults") return control(req, res).catch(() => res.destroy());
    const gone = new AbortController();
    res.on("close", () => gone.abort());
    const fault = faults.take(req.method, pathname);
    if (fault?.status !== undefined) {
      req.resume();
      const { status, headers, body } = faultAnswer(fault, req.headers.origin);
      res.writeHead(status, headers);
      res.end(body);
      return;
    }
    if (fault?.hang) {
      req.resume();
      faults.events.emit("held", { method: req.method, path: req.url });
      return;
    }
    if (fault?.stallMs !== undefined && fault.stallAfterEvents === undefined && !(await holdFor(fault.stallMs, gone.signal))) return;
    forward(req, res, gone.signal, fault?.stallAfterEvents !== undefined ? fault : null);
  });

  server.on("upgrade", async (req, socket, head) => {
    upgraded.add(socket);
    socket.on("close", () => upgraded.delete(socket));
    socket.on("error", () => {});
    const gone = new AbortController();
    socket.on("close", () => gone.abort());
    const fault = faults.take("GET", new URL(req.url ?? "/", "http://proxy").pathname);
    if (fault?.status !== undefined) {
      const { status, headers, body } = faultAnswer(fault, req.headers.origin);
      const lines = Object.entries({ ...headers, Connection: "close" }).map(([name, value]) => `${name}: ${value}\r\n`);
      socket.end(`HTTP/1.1 ${status} Fault\r\n${lines.join("")}\r\n${body}`);
      return;
    }
    if (fault?.hang) {
      faults.events.emit("held", { method: req.method, path: req.url });
      return;
    }
    if (fault?.stallMs !== undefined && !(await holdFor(fault.stallMs, gone.signal))) return;
    const watched = { id: ++socketCount, path: new URL(req.url ?? "/", "http://proxy").pathname };
    const said = (from) => (data) => traffic.emit("message", { ...watched, from, data });
    const fromClient = textMessageReader(said("client"));
    const fromServer = textMessageReader(said("server"), { skipHttpHead: true });
    let opened = false;
    const upstream = connect(Number(upstreamUrl.port), upstreamUrl.hostname, () => {
      const lines = [];
      for (let i = 0; i < req.rawHeaders.length; i += 2) {
        const name = req.rawHeaders[i];
        lines.push(`${name}: ${name.toLowerCase() === "host" ? upstreamUrl.host : req.rawHeaders[i + 1]}\r\n`);
      }
      upstream.write(`${req.method} ${req.url} HTTP/1.1\r\n${lines.join("")}\r\n`);
      if (head.length) {
        upstream.write(head);
        fromClient(head);
      }
      opened = true;
      clientEnds.set(socket, watched.path);
      socket.on("close", () => clientEnds.delete(socket));
      traffic.emit("socket", watched);
      socket.on("data", fromClient);
      upstream.on("data", fromServer);
      socket.pipe(upstream).pipe(socket);
    });
    upgraded.add(upstream);
    upstream.on("close", () => {
      upgraded.delete(upstream);
      socket.destroy();
      if (opened) traffic.emit("close", watched);
    });
    upstream.on("error", () => socket.destroy());
    socket.on("close", () => upstream.destroy());
  });

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      server.off("error", reject);
      resolve();
    });
  });
  const origin = `http://${host}:${server.address().port}`;
  return {
    port: server.address().port,
    origin,
    baseUrl: `${origin}/v1`,
    wsOrigin: origin.replace(/^http/, "ws"),
    target: upstreamUrl.origin,
    faults,
    traffic,
    // Cuts the websockets open on `path` as a lost network would: no close
    // frame either way. Answers how many there were.
    sever(path) {
      let cut = 0;
      for (const [socket, open] of clientEnds) {
        if (open !== path) continue;
        socket.destroy();
        cut++;
      }
      return cut;
    },
    close() {
      closing.abort();
      for (const socket of upgraded) socket.destroy();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
