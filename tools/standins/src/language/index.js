import { randomBytes, randomUUID, timingSafeEqual } from "node:crypto";
import { EventEmitter } from "node:events";
import { createServer } from "node:http";
import { setTimeout as delay } from "node:timers/promises";
import { BodyTooLarge, closeServer, listen, readBody, sendJson } from "../http.js";
import { answerFor, tokensOf } from "./answer.js";
import { Plans } from "./behaviour.js";
import { ApiError, failure, invalid } from "./errors.js";
import { readChatRequest } from "./request.js";

export { answerFor } from "./answer.js";

// Stand-in for a server of the Chat Completions API: bearer key, the
// documented completion and chunk objects, server-sent events ending in
// "data: [DONE]", usage, and the documented error bodies. Tests set its
// pace, its answer and what the next requests suffer (see behaviour.js).

export const DEFAULT_MODEL = "veloro-standin";
const CREATED = 1_735_689_600; // when the stand-in's model "was made"
const FINGERPRINT = "fp_veloro_standin";

function sameSecret(given, expected) {
  const a = Buffer.from(given ?? "");
  const b = Buffer.from(expected);
  return a.length === b.length && timingSafeEqual(a, b);
}

function sendError(res, error) {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  sendJson(res, error.status, error.body, error.headers);
}

// Words grouped `perChunk` at a time, each group but the last followed by
// its space, cut where the token limit falls.
function chunksOf(text, perChunk, maxTokens) {
  let words = text.split(" ");
  let truncated = false;
  if (maxTokens !== null) {
    let kept = 0;
    while (kept < words.length && tokensOf(words.slice(0, kept + 1).join(" ")) <= maxTokens) kept += 1;
    truncated = kept < words.length;
    words = words.slice(0, Math.max(kept, 1));
  }
  const step = Math.max(1, Math.min(perChunk, words.length));
  const chunks = [];
  for (let start = 0; start < words.length; start += step) {
    const end = Math.min(start + step, words.length);
    chunks.push(words.slice(start, end).join(" ") + (end === words.length ? "" : " "));
  }
  return { chunks, finishReason: truncated ? "length" : "stop" };
}

export async function startLanguageStandIn(config = {}) {
  const { host = "127.0.0.1", port = 0, apiKey = `sk-standin-${randomBytes(18).toString("hex")}`, models = [DEFAULT_MODEL], record: keepRequests = true } = config;
  const options = { wordDelayMs: config.wordDelayMs ?? 0, wordsPerChunk: config.wordsPerChunk ?? 1, answer: config.answer };
  const plans = new Plans();
  plans.always(config.plan);
  const events = new EventEmitter();
  const requests = [];

  const server = createServer((req, res) => {
    res.setHeader("x-request-id", `req_${randomUUID().replaceAll("-", "")}`);
    handle(req, res).catch((error) => sendError(res, error instanceof ApiError ? error : failure(500)));
  });

  async function handle(req, res) {
    const url = new URL(req.url ?? "/", "http://standin");
    if (url.pathname.startsWith("/_standin/")) return control(req, res, url.pathname);
    const [scheme, credential] = (req.headers.authorization ?? "").split(/\s+/);
    if (scheme !== "Bearer" || !credential) {
      throw new ApiError(401, "You didn't provide an API key. You need to provide your API key in an Authorization header using Bearer auth.");
    }
    if (!sameSecret(credential, apiKey)) throw failure(401);
    if (req.method === "GET" && url.pathname === "/v1/models") {
      sendJson(res, 200, { object: "list", data: models.map(modelObject) });
      return;
    }
    const modelPath = /^\/v1\/models\/([^/]+)$/.exec(url.pathname);
    if (req.method === "GET" && modelPath) {
      const id = decodeURIComponent(modelPath[1]);
      if (!models.includes(id)) throw modelMissing(id);
      sendJson(res, 200, modelObject(id));
      return;
    }
    if (req.method !== "POST" || url.pathname !== "/v1/chat/completions") {
      throw new ApiError(404, `Invalid URL (${req.method} ${url.pathname})`);
    }
    await complete(req, res);
  }

  const modelObject = (id) => ({ id, object: "model", created: CREATED, owned_by: "veloro" });
  const modelMissing = (id) => new ApiError(404, `The model \`${id}\` does not exist or you do not have access to it.`, { code: "model_not_found" });

  async function readJson(req) {
    let raw;
    try {
      raw = await readBody(req, 4 * 1024 * 1024);
    } catch (error) {
      if (error instanceof BodyTooLarge) throw new ApiError(413, "Request too large.");
      throw error;
    }
    try {
      return JSON.parse(raw.toString("utf8"));
    } catch {
      throw invalid("We could not parse the JSON body of your request.");
    }
  }

  async function complete(req, res) {
    const request = readChatRequest(await readJson(req));
    if (!models.includes(request.model)) throw modelMissing(request.model);
    const record = { model: request.model, messages: request.messages, stream: request.stream, cancelled: false, completed: false };
    if (keepRequests) requests.push(record);
    events.emit("request", record);
    const plan = plans.take();
    if (plan?.fail !== undefined) throw failure(plan.fail, plan.retryAfter);

    const gone = new AbortController();
    res.on("close", () => {
      if (!res.writableFinished) {
        record.cancelled = true;
        events.emit("cancelled", record);
        gone.abort();
      }
    });
    // Waits `ms` (or, without it, until the caller goes); false once gone.
    const hold = async (ms) => {
      if (gone.signal.aborted) return false;
      try {
        if (ms !== undefined) await delay(ms, undefined, { signal: gone.signal });
        else await new Promise((_, reject) => gone.signal.addEventListener("abort", reject, { once: true }));
        return true;
      } catch {
        return false;
      }
    };
    const stallHere = async (sentChunks) => {
      if (plan?.stall === undefined || plan.afterChunks !== sentChunks) return true;
      events.emit("stalled", record, sentChunks);
      return hold(plan.ms);
    };

    const text = options.answer ?? answerFor(request.messages);
    const { chunks, finishReason } = chunksOf(text, options.wordsPerChunk, request.maxTokens);
    const content = chunks.join("");
    const usage = {
      prompt_tokens: request.messages.reduce((sum, m) => sum + tokensOf(JSON.stringify(m.content ?? "")), 0),
      completion_tokens: tokensOf(content),
    };
    usage.total_tokens = usage.prompt_tokens + usage.completion_tokens;
    const id = `chatcmpl-${randomBytes(12).toString("base64url")}`;
    const created = Math.floor(Date.now() / 1000);

    if (!request.stream) {
      if (plan?.cut !== undefined) return res.destroy();
      if (!(await stallHere(0))) return;
      record.completed = true;
      sendJson(res, 200, {
        id,
        object: "chat.completion",
        created,
        model: request.model,
        system_fingerprint: FINGERPRINT,
        choices: [{ index: 0, message: { role: "assistant", content, refusal: null }, logprobs: null, finish_reason: finishReason }],
        usage,
      });
      return;
    }

    res.writeHead(200, { "Content-Type": "text/event-stream; charset=utf-8", "Cache-Control": "no-cache", Connection: "keep-alive" });
    let flushed = Promise.resolve();
    const write = (choices, extra = {}) => {
      const chunk = { id, object: "chat.completion.chunk", created, model: request.model, system_fingerprint: FINGERPRINT, choices, ...extra };
      if (request.includeUsage && !("usage" in chunk)) chunk.usage = null;
      flushed = new Promise((resolve) => res.write(`data: ${JSON.stringify(chunk)}\n\n`, resolve));
    };
    // What was written reaches the caller before the connection drops.
    const cutHere = () => flushed.then(() => res.destroy());
    const choice = (delta, finish = null) => [{ index: 0, delta, logprobs: null, finish_reason: finish }];
    write(choice({ role: "assistant", content: "", refusal: null }));
    for (let sent = 0; sent < chunks.length; sent++) {
      if (gone.signal.aborted || !(await stallHere(sent))) return;
      if (plan?.cut === sent) return cutHere();
      write(choice({ content: chunks[sent] }));
      if (options.wordDelayMs > 0 && !(await hold(options.wordDelayMs))) return;
    }
    if (!(await stallHere(chunks.length))) return;
    if (plan?.cut !== undefined) return cutHere();
    write(choice({}, finishReason));
    if (request.includeUsage) write([], { usage });
    record.completed = true;
    res.end("data: [DONE]\n\n");
  }

  async function control(req, res, pathname) {
    const body = await readJson(req);
    try {
      if (req.method === "POST" && pathname === "/_standin/plans") plans.add(body);
      else if (req.method === "POST" && pathname === "/_standin/options") Object.assign(options, pick(body, ["wordDelayMs", "wordsPerChunk", "answer"]));
      else throw new ApiError(404, "controle desconhecido");
    } catch (error) {
      if (error instanceof TypeError) throw invalid(error.message);
      throw error;
    }
    sendJson(res, 200, { pendentes: plans.pending.length, options });
  }

  const { port: boundPort, origin } = await listen(server, host, port);
  return {
    port: boundPort,
    origin,
    baseUrl: `${origin}/v1`,
    apiKey,
    models,
    // Pace, chunking and answer, changeable while it runs.
    options,
    plans,
    requests,
    events,
    close: () => closeServer(server),
  };
}

function pick(value, keys) {
  return Object.fromEntries(keys.filter((key) => value?.[key] !== undefined).map((key) => [key, value[key]]));
}
