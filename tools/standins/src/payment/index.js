import { randomBytes, timingSafeEqual } from "node:crypto";
import { EventEmitter } from "node:events";
import { createServer } from "node:http";
import { BodyTooLarge, closeServer, listen, readBody, sendHtml, sendJson } from "../http.js";
import { StripeApiError, noSuch } from "./errors.js";
import { closedPage, paidPage, payPage } from "./hostedPage.js";
import { parseForm, readSessionParams } from "./sessionParams.js";
import { WebhookSender } from "./webhooks.js";

export { DEFAULT_RETRY_DELAYS_MS, signatureHeader } from "./webhooks.js";

// Stand-in for a hosted-checkout payment provider, after Stripe Checkout's
// documented API: Checkout Sessions created form-encoded with the secret
// key, a hosted page at the session's url whose button pays, and a signed
// checkout.session.completed event POSTed to the webhook endpoint, retried
// as the provider does.

export const API_VERSION = "2024-06-20";

const id = (prefix) => `${prefix}_${randomBytes(18).toString("base64url").replace(/[-_]/g, "")}`;

function sameSecret(given, expected) {
  const a = Buffer.from(given ?? "");
  const b = Buffer.from(expected);
  return a.length === b.length && timingSafeEqual(a, b);
}

// The key from "Bearer sk_..." or, as the API also takes it, Basic with the key as user.
function keyOf(authorization = "") {
  const [scheme, value = ""] = authorization.split(/\s+/);
  if (scheme === "Bearer") return value;
  if (scheme === "Basic") return Buffer.from(value, "base64").toString("utf8").split(":")[0];
  return null;
}

export async function startPaymentStandIn(config = {}) {
  const {
    host = "127.0.0.1",
    port = 0,
    secretKey = `sk_test_${randomBytes(24).toString("hex")}`,
    webhookSecret = `whsec_${randomBytes(24).toString("base64url")}`,
    webhookUrl,
    retryDelaysMs,
    prices = {},
    now = () => Date.now(),
  } = config;
  const sessions = new Map();
  const events = [];
  const idempotent = new Map();
  const webhooks = new WebhookSender({ url: webhookUrl, secret: webhookSecret, retryDelaysMs, now });
  const emitter = new EventEmitter();
  let origin = "";
  const seconds = () => Math.floor(now() / 1000);

  // Expiry is read when a session is looked at, as its status is.
  const current = (session) => {
    if (session.object.status === "open" && seconds() >= session.object.expires_at) session.object.status = "expired";
    return session;
  };

  function createSession(params) {
    const read = readSessionParams(params, prices, seconds());
    const sessionId = `cs_test_${randomBytes(30).toString("base64url").replace(/[-_]/g, "")}`;
    const object = {
      id: sessionId,
      object: "checkout.session",
      amount_subtotal: read.amount,
      amount_total: read.amount,
      cancel_url: read.cancelUrl,
      client_reference_id: read.clientReferenceId,
      created: seconds(),
      currency: read.currency,
      customer: null,
      customer_email: read.customerEmail,
      expires_at: read.expiresAt,
      livemode: false,
      locale: read.locale,
      metadata: read.metadata,
      mode: "payment",
      payment_intent: null,
      payment_method_types: ["card"],
      payment_status: "unpaid",
      status: "open",
      success_url: read.successUrl,
      total_details: { amount_discount: 0, amount_shipping: 0, amount_tax: 0 },
      ui_mode: "hosted",
      url: `${origin}/c/pay/${sessionId}`,
    };
    sessions.set(sessionId, { object, items: read.items });
    return object;
  }

  // Paying completes the session once and sends its event once; paying a
  // paid session again changes nothing.
  function pay(sessionId) {
    const session = sessions.get(sessionId);
    if (!session || current(session).object.status !== "open") return session;
    Object.assign(session.object, { status: "complete", payment_status: "paid", payment_intent: id("pi") });
    const event = {
      id: id("evt"),
      object: "event",
      api_version: API_VERSION,
      created: seconds(),
      data: { object: structuredClone(session.object) },
      livemode: false,
      pending_webhooks: 1,
      request: { id: null, idempotency_key: null },
      type: "checkout.session.completed",
    };
    events.push(event);
    emitter.emit("event", event);
    session.delivery = webhooks.deliver(event);
    return session;
  }

  async function api(req, res, url) {
    if (!sameSecret(keyOf(req.headers.authorization), secretKey)) {
      throw new StripeApiError(401, "Invalid API Key provided.", { type: "invalid_request_error", code: "api_key_invalid" });
    }
    const match = /^\/v1\/checkout\/sessions(?:\/([^/]+))?$/.exec(url.pathname);
    if (!match) throw new StripeApiError(404, `Unrecognized request URL (${req.method}: ${url.pathname}).`);
    if (req.method === "GET" && match[1]) {
      const session = sessions.get(decodeURIComponent(match[1]));
      if (!session) throw noSuch("checkout.session", match[1], "session");
      sendJson(res, 200, current(session).object);
      return;
    }
    if (req.method !== "POST" || match[1]) throw new StripeApiError(404, `Unrecognized request URL (${req.method}: ${url.pathname}).`);
    const body = (await readBody(req, 256 * 1024)).toString("utf8");
    // A retried request with the same key gets the first answer again.
    const key = req.headers["idempotency-key"];
    const replay = key && idempotent.get(key);
    if (replay) {
      if (replay.body !== body) throw new StripeApiError(400, "Keys for idempotent requests can only be used with the same parameters they were first used with.", { type: "idempotency_error" });
      sendJson(res, replay.status, replay.answer, { "Idempotent-Replayed": "true" });
      return;
    }
    let status = 200;
    let answer;
    try {
      answer = createSession(parseForm(body));
    } catch (error) {
      if (!(error instanceof StripeApiError)) throw error;
      status = error.status;
      answer = error.body;
    }
    if (key) idempotent.set(key, { body, status, answer });
    sendJson(res, status, answer);
  }

  async function hosted(req, res, sessionId) {
    const session = sessions.get(sessionId);
    if (!session) return sendHtml(res, 404, closedPage("Pagamento não encontrado", "Este link de pagamento não existe."));
    if (req.method === "POST") {
      await readBody(req, 16 * 1024);
      pay(sessionId);
    }
    const { object } = current(session);
    if (object.status === "expired") return sendHtml(res, 410, closedPage("Pagamento expirado", "Este link de pagamento expirou."));
    if (object.status === "open") return sendHtml(res, 200, payPage(object, session.items));
    if (req.method === "POST" && object.success_url) {
      res.writeHead(303, { Location: object.success_url.replaceAll("{CHECKOUT_SESSION_ID}", object.id), "Content-Length": 0 });
      res.end();
      return;
    }
    sendHtml(res, 200, paidPage(object));
  }

  const server = createServer((req, res) => {
    res.setHeader("Request-Id", id("req"));
    const url = new URL(req.url ?? "/", "http://standin");
    const page = /^\/c\/pay\/([^/]+)$/.exec(url.pathname);
    const work = page ? hosted(req, res, decodeURIComponent(page[1])) : api(req, res, url);
    work.catch((error) => {
      const known =
        error instanceof StripeApiError ? error : error instanceof BodyTooLarge ? new StripeApiError(413, "Request too large.") : new StripeApiError(500, "An unknown error occurred.", { type: "api_error" });
      if (res.headersSent) res.destroy();
      else sendJson(res, known.status, known.body);
    });
  });

  const bound = await listen(server, host, port);
  origin = bound.origin;
  return {
    port: bound.port,
    origin,
    apiUrl: origin,
    secretKey,
    webhookSecret,
    sessions: { get: (sessionId) => (sessions.has(sessionId) ? current(sessions.get(sessionId)).object : undefined) },
    // Every event made, and every delivery with its attempts.
    events,
    deliveries: webhooks.deliveries,
    webhookEvents: webhooks.events,
    emitter,
    get webhookUrl() {
      return webhooks.url;
    },
    set webhookUrl(value) {
      webhooks.url = value;
    },
    // Pays as the hosted page's button does; resolves with the session once
    // its event's delivery has ended (taken or given up).
    async pay(sessionId) {
      const session = pay(sessionId);
      if (!session) throw new Error(`sessão desconhecida: ${sessionId}`);
      await session.delivery;
      return session.object;
    },
    // Sends an event again, as the provider's "resend" does.
    redeliver(eventId) {
      const event = events.find((e) => e.id === eventId);
      if (!event) throw new Error(`evento desconhecido: ${eventId}`);
      return webhooks.deliver(event);
    },
    close() {
      webhooks.stop();
      return closeServer(server);
    },
  };
}
