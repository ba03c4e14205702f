// Our adapters against the providers' own documented example payloads,
// replayed byte for byte: a change in how we read a provider shows here
// first, whatever the stand-ins happen to send.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import Stripe from "stripe";
import { HttpError } from "../src/errors.ts";
import { OpenAiCompatibleModel, type ChatDelta } from "../src/providers/llm.ts";
import { StripeCheckout } from "../src/providers/payment.ts";
import { SpeechGrantClient } from "../src/providers/speech.ts";
import { serve } from "./support/providers.ts";

const fixture = (name: string) => JSON.parse(readFileSync(new URL(`./fixtures/providers/${name}.json`, import.meta.url), "utf8"));
const deepgram = fixture("deepgram");
const openai = fixture("openai");
const stripe = fixture("stripe");

interface Reply {
  status: number;
  headers?: Record<string, string>;
  body: string;
}

// Answers every request with whatever the test set last, and keeps what came in.
async function replaying() {
  let reply: Reply = { status: 404, body: "" };
  const server = await serve((_req, _body, res) => {
    res.writeHead(reply.status, reply.headers ?? { "Content-Type": "application/json" });
    res.end(reply.body);
  });
  return Object.assign(server, { answer: (next: Reply) => (reply = next) });
}

const jsonReply = (status: number, body: unknown, headers: Record<string, string> = {}): Reply => ({
  status,
  headers: { "Content-Type": "application/json", ...headers },
  body: JSON.stringify(body),
});

function operatorLog() {
  const lines: { message: string; fields?: Record<string, unknown> }[] = [];
  return { lines, log: (message: string, fields?: Record<string, unknown>) => lines.push({ message, fields }) };
}

const KEY = "chave-de-contrato-do-operador";

async function failureOf(promise: Promise<unknown>): Promise<HttpError> {
  const failure = await promise.then(
    () => null,
    (error: unknown) => error,
  );
  assert.ok(failure instanceof HttpError, `${String(failure)}`);
  return failure;
}

let provider: Awaited<ReturnType<typeof replaying>>;
before(async () => {
  provider = await replaying();
});
after(() => provider.close());

describe("the speech provider's token grant, as documented", () => {
  const grants: [string, Record<string, unknown>, number][] = [
    ["the documented grant", deepgram.grant, 30],
    ["a grant of a longer ttl_seconds", { ...deepgram.grant, expires_in: 3600 }, 3600],
    ["a grant without the optional expires_in, at the default lifetime", { access_token: deepgram.grant.access_token }, 30],
  ];
  for (const [name, body, seconds] of grants) {
    it(`hands out the access_token of ${name}, lapsing ${seconds} s from now`, async () => {
      const { log, lines } = operatorLog();
      provider.answer(jsonReply(200, body));
      const before = Date.now();
      const grant = await new SpeechGrantClient({ apiUrl: provider.url, apiKey: KEY }, log).grant();
      assert.equal(grant.token, deepgram.grant.access_token);
      const lapse = grant.expiresAt.getTime() - before;
      assert.ok(lapse >= seconds * 1000 && lapse <= seconds * 1000 + (Date.now() - before), `${lapse}`);
      const asked = provider.requests.at(-1)!;
      assert.equal(`${asked.method} ${asked.path}`, "POST /v1/auth/grant");
      assert.equal(asked.headers.authorization, `Token ${KEY}`);
      assert.deepEqual(lines, []);
    });
  }

  it("answers the documented refusal of our key as the service's unavailability, telling only the operator", async () => {
    const { log, lines } = operatorLog();
    provider.answer(jsonReply(deepgram.grantRefused.status, deepgram.grantRefused.body));
    const failure = await failureOf(new SpeechGrantClient({ apiUrl: provider.url, apiKey: KEY }, log).grant());
    assert.equal(failure.status, 503);
    assert.equal(failure.codigo, "servico_indisponivel");
    assert.deepEqual(lines, [{ message: "speech grant refused", fields: { status: 401 } }]);
    assert.ok(!JSON.stringify(lines).includes(KEY));
  });
});

describe("the Chat Completions stream, as documented", () => {
  const model = (log: ReturnType<typeof operatorLog>["log"]) =>
    new OpenAiCompatibleModel({ baseUrl: `${provider.url}/v1`, apiKey: KEY, model: "gpt-4o-mini", modelByLevel: {} }, log);
  const bounds = { firstTokenTimeoutMs: 5000, interTokenTimeoutMs: 5000 };
  const ask = [{ role: "user" as const, content: "Olá" }];
  const sse = (chunks: unknown[]): Reply => ({
    status: 200,
    headers: { "Content-Type": "text/event-stream" },
    body: chunks.map((chunk) => `data: ${JSON.stringify(chunk)}\n\n`).join("") + "data: [DONE]\n\n",
  });

  it("reads the content deltas and the finish_reason, and passes over the role chunk and the usage chunk", async () => {
    const { log, lines } = operatorLog();
    provider.answer(sse(openai.stream));
    const deltas: ChatDelta[] = [];
    for await (const delta of model(log).stream(ask, new AbortController().signal, bounds)) deltas.push(delta);
    assert.deepEqual(deltas, [
      { content: "Hello", finishReason: null },
      { content: " there!", finishReason: null },
      { content: "", finishReason: "stop" },
    ]);
    const asked = provider.requests.at(-1)!;
    assert.equal(`${asked.method} ${asked.path}`, "POST /v1/chat/completions");
    assert.equal(asked.headers.authorization, `Bearer ${KEY}`);
    assert.deepEqual(lines, []);
  });

  const failures: [string, keyof typeof openai.errors, number, string, Record<string, unknown> | null][] = [
    ["the refusal of our key", "invalidKey", 503, "servico_indisponivel", { message: "language model refused the operator's key", fields: { status: 401 } }],
    ["its rate limit, keeping its Retry-After", "rateLimit", 429, "rate_limit_excedido", null],
    ["its server error", "server", 503, "servico_indisponivel", { message: "language model failed", fields: { status: 500 } }],
  ];
  for (const [name, key, status, codigo, logged] of failures) {
    it(`maps ${name} to ${status}`, async () => {
      const { log, lines } = operatorLog();
      const documented = openai.errors[key];
      provider.answer(jsonReply(documented.status, documented.body, documented.headers));
      const failure = await failureOf(model(log).complete(ask, new AbortController().signal, bounds, "economico"));
      assert.equal(failure.status, status);
      assert.equal(failure.codigo, codigo);
      if (status === 429) assert.equal(failure.headers["Retry-After"], documented.headers["retry-after"]);
      assert.deepEqual(lines, logged ? [logged] : []);
      assert.ok(!JSON.stringify(lines).includes(KEY));
    });
  }
});

describe("Stripe Checkout, as documented", () => {
  const SECRET_KEY = "sk_test_contrato";
  const WEBHOOK_SECRET = "whsec_contrato";
  const checkout = (log: ReturnType<typeof operatorLog>["log"]) =>
    new StripeCheckout({ apiUrl: provider.url, secretKey: SECRET_KEY, webhookSecret: WEBHOOK_SECRET }, log);
  const pacote = { sku: "creditos_100", creditos: 100, precoCentavos: 2990, nome: "100 créditos" };
  const input = { checkoutId: "chk-1", accountId: "conta-1", pacote, successUrl: "veloro://app/ok", cancelUrl: "veloro://app/cancelado" };

  it("takes the session's id and hosted url from the Checkout Session object", async () => {
    provider.answer(jsonReply(200, stripe.session));
    const session = await checkout(operatorLog().log).createSession(input);
    assert.deepEqual(session, { id: stripe.session.id, url: stripe.session.url });
    const asked = provider.requests.at(-1)!;
    assert.equal(`${asked.method} ${asked.path}`, "POST /v1/checkout/sessions");
    const form = new URLSearchParams(asked.body);
    assert.equal(form.get("client_reference_id"), "chk-1");
    assert.equal(form.get("metadata[checkoutId]"), "chk-1");
    assert.equal(form.get("line_items[0][price_data][unit_amount]"), "2990");
  });

  it("answers the documented refusal of a session as the payment's unavailability, telling only the operator", async () => {
    const { log, lines } = operatorLog();
    provider.answer(jsonReply(stripe.missingParam.status, stripe.missingParam.body));
    const failure = await failureOf(checkout(log).createSession(input));
    assert.equal(failure.status, 503);
    assert.deepEqual(lines, [{ message: "payment provider refused a checkout session", fields: { error: "StripeInvalidRequestError", status: 400 } }]);
  });

  const signer = new Stripe("sk_test_assinador");
  const signed = (event: unknown) => {
    const payload = JSON.stringify(event);
    return { body: Buffer.from(payload), signature: signer.webhooks.generateTestHeaderString({ payload, secret: WEBHOOK_SECRET }) };
  };
  const completed = (session: Record<string, unknown>, type = stripe.completedEvent.type) => ({
    ...stripe.completedEvent,
    type,
    data: { object: { ...stripe.completedEvent.data.object, ...session } },
  });

  const events: [string, Record<string, unknown>, string, { checkoutId: string; providerSessionId: string } | null][] = [
    ["its metadata", { metadata: { checkoutId: "chk-1", accountId: "conta-1" } }, stripe.completedEvent.type, { checkoutId: "chk-1", providerSessionId: stripe.session.id }],
    ["its client_reference_id", { client_reference_id: "chk-2" }, stripe.completedEvent.type, { checkoutId: "chk-2", providerSessionId: stripe.session.id }],
    ["a delayed payment that succeeded", { client_reference_id: "chk-3" }, "checkout.session.async_payment_succeeded", { checkoutId: "chk-3", providerSessionId: stripe.session.id }],
    ["nothing, while unpaid", { client_reference_id: "chk-4", payment_status: "unpaid" }, stripe.completedEvent.type, null],
    ["nothing, as the documented example names no checkout of ours", {}, stripe.completedEvent.type, null],
    ["nothing, for an expired session", { client_reference_id: "chk-5" }, "checkout.session.expired", null],
  ];
  for (const [name, session, type, paid] of events) {
    it(`reads from a signed ${type} event ${name}`, () => {
      const { body, signature } = signed(completed(session, type));
      assert.deepEqual(checkout(operatorLog().log).paidCheckout(body, signature), paid);
    });
  }

  it("refuses the documented event signed with another secret", () => {
    const payload = JSON.stringify(completed({ client_reference_id: "chk-1" }));
    const forged = signer.webhooks.generateTestHeaderString({ payload, secret: "whsec_outro" });
    assert.throws(() => checkout(operatorLog().log).paidCheckout(Buffer.from(payload), forged), (e: unknown) => e instanceof HttpError && e.status === 400);
  });
});
