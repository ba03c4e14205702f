import assert from "node:assert/strict";
import { once } from "node:events";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { after, before, describe, it } from "node:test";
import Stripe from "stripe";
import { startPaymentStandIn } from "../src/payment/index.js";
import { assertShape } from "./shape.js";

const documented = JSON.parse(readFileSync(new URL("./fixtures/stripe-checkout.json", import.meta.url)));

// The webhook endpoint: answers each delivery with the next status of its
// plan (then 200) and keeps the raw body and signature.
async function startReceiver() {
  const received = [];
  const plan = [];
  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    received.push({ body: Buffer.concat(chunks).toString("utf8"), signature: req.headers["stripe-signature"] });
    res.writeHead(plan.shift() ?? 200).end();
    server.emit("delivery");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, received, plan, url: `http://127.0.0.1:${server.address().port}/v1/payments/webhook` };
}

let standIn;
let receiver;
let stripe;
before(async () => {
  receiver = await startReceiver();
  standIn = await startPaymentStandIn({ webhookUrl: receiver.url, retryDelaysMs: [5, 10, 20] });
  const { hostname, port } = new URL(standIn.apiUrl);
  stripe = new Stripe(standIn.secretKey, { host: hostname, port, protocol: "http", maxNetworkRetries: 0 });
});
after(async () => {
  await standIn.close();
  receiver.server.close();
});

const order = (extra = {}) => ({
  mode: "payment",
  line_items: [{ price_data: { currency: "brl", unit_amount: 2990, product_data: { name: "100 créditos" } }, quantity: 1 }],
  metadata: { conta: "conta-1", sku: "creditos-2990" },
  success_url: "https://app.example/obrigado?sessao={CHECKOUT_SESSION_ID}",
  ...extra,
});

describe("Checkout Sessions through the official SDK", () => {
  it("creates and retrieves a session in the documented shape", async () => {
    const session = await stripe.checkout.sessions.create(order());
    assertShape(JSON.parse(JSON.stringify(session)), documented.session);
    assert.match(session.id, /^cs_test_/);
    assert.equal(session.amount_total, 2990);
    assert.equal(session.currency, "brl");
    assert.deepEqual(session.metadata, { conta: "conta-1", sku: "creditos-2990" });
    assert.equal(session.url, `${standIn.origin}/c/pay/${session.id}`);
    const again = await stripe.checkout.sessions.retrieve(session.id);
    assert.deepEqual({ ...again, lastResponse: undefined }, { ...session, lastResponse: undefined });
  });

  it("answers a retried request with the same idempotency key with the first session", async () => {
    const first = await stripe.checkout.sessions.create(order(), { idempotencyKey: "pedido-1" });
    const second = await stripe.checkout.sessions.create(order(), { idempotencyKey: "pedido-1" });
    assert.equal(second.id, first.id);
    await assert.rejects(stripe.checkout.sessions.create(order({ metadata: { outra: "x" } }), { idempotencyKey: "pedido-1" }), Stripe.errors.StripeIdempotencyError);
  });

  it("refuses bad requests with the documented errors", async () => {
    const wrong = new Stripe("sk_test_outra", { host: new URL(standIn.apiUrl).hostname, port: standIn.port, protocol: "http", maxNetworkRetries: 0 });
    await assert.rejects(wrong.checkout.sessions.create(order()), Stripe.errors.StripeAuthenticationError);
    const cases = [
      [{ line_items: [{ price_data: order().line_items[0].price_data }] }, "line_items[0][quantity]"],
      [{ mode: undefined }, "mode"],
      [{ line_items: [] }, "line_items"],
      [{ line_items: [{ price: "price_desconhecido", quantity: 1 }] }, "line_items[0][price]"],
      [{ line_items: [{ price_data: { currency: "brl", unit_amount: "caro", product_data: { name: "x" } }, quantity: 1 }] }, "line_items[0][price_data][unit_amount]"],
      [{ success_url: "ftp://x" }, "success_url"],
    ];
    for (const [change, param] of cases) {
      await assert.rejects(stripe.checkout.sessions.create(order(change)), (error) => {
        assert.ok(error instanceof Stripe.errors.StripeInvalidRequestError, param);
        assert.equal(error.param, param);
        return true;
      });
    }
    const raw = await fetch(`${standIn.apiUrl}/v1/checkout/sessions`, {
      method: "POST",
      headers: { Authorization: `Bearer ${standIn.secretKey}`, "Content-Type": "application/x-www-form-urlencoded" },
      body: "mode=payment&line_items[0][price_data][currency]=brl&line_items[0][price_data][unit_amount]=10&line_items[0][price_data][product_data][name]=x",
    });
    assert.equal(raw.status, 400);
    assertShape(await raw.json(), documented.error);
    await assert.rejects(stripe.checkout.sessions.retrieve("cs_test_nada"), (error) => error.statusCode === 404 && error.code === "resource_missing");
  });
});

describe("paying on the hosted page", () => {
  it("refuses to pay a session past its expiry", async () => {
    const clock = { now: Date.now() };
    const expiring = await startPaymentStandIn({ now: () => clock.now });
    const { hostname } = new URL(expiring.apiUrl);
    const client = new Stripe(expiring.secretKey, { host: hostname, port: expiring.port, protocol: "http", maxNetworkRetries: 0 });
    const session = await client.checkout.sessions.create(order({ expires_at: Math.floor(clock.now / 1000) + 1800 }));
    await assert.rejects(client.checkout.sessions.create(order({ expires_at: Math.floor(clock.now / 1000) + 60 })), (e) => e.param === "expires_at");
    clock.now += 1801 * 1000;
    assert.equal((await client.checkout.sessions.retrieve(session.id)).status, "expired");
    assert.equal((await fetch(session.url, { method: "POST", body: new URLSearchParams() })).status, 410);
    assert.equal(expiring.events.length, 0);
    await expiring.close();
  });

  it("pays once, redirects to success_url and delivers one signed event the SDK verifies", async () => {
    const session = await stripe.checkout.sessions.create(order());
    const pagePromise = await fetch(session.url);
    assert.match(await pagePromise.text(), /id="pagar"[^>]*>Pagar R\$\s29,90/);
    const delivered = once(standIn.webhookEvents, "delivered");
    const paid = await fetch(session.url, { method: "POST", body: new URLSearchParams(), redirect: "manual" });
    assert.equal(paid.status, 303);
    assert.equal(paid.headers.get("location"), `https://app.example/obrigado?sessao=${session.id}`);
    await delivered;
    const { body, signature } = receiver.received.at(-1);
    const event = stripe.webhooks.constructEvent(body, signature, standIn.webhookSecret);
    assertShape(JSON.parse(body), documented.event);
    assert.equal(event.type, "checkout.session.completed");
    assert.equal(event.data.object.id, session.id);
    assert.equal(event.data.object.payment_status, "paid");
    assert.deepEqual(event.data.object.metadata, session.metadata);
    assert.throws(() => stripe.webhooks.constructEvent(body, signature, "whsec_outro"), Stripe.errors.StripeSignatureVerificationError);

    const count = receiver.received.length;
    const again = await fetch(session.url, { method: "POST", body: new URLSearchParams(), redirect: "manual" });
    assert.equal(again.status, 303);
    assert.match(await (await fetch(session.url)).text(), /id="aprovado"/);
    assert.equal((await stripe.checkout.sessions.retrieve(session.id)).status, "complete");
    assert.equal(standIn.deliveries.filter((d) => d.eventId === event.id).length, 1);
    assert.equal(receiver.received.length, count, "paying again sends nothing");
  });

  it("retries a refused delivery with fresh signatures, and gives up after its schedule", async () => {
    receiver.plan.push(500, 503);
    const session = await stripe.checkout.sessions.create(order());
    const delivery = (await standIn.pay(session.id), standIn.deliveries.at(-1));
    assert.deepEqual(delivery.attempts.map((a) => a.status), [500, 503, 200]);
    assert.equal(delivery.delivered, true);
    for (const { body, signature } of receiver.received.slice(-3)) stripe.webhooks.constructEvent(body, signature, standIn.webhookSecret);

    receiver.plan.push(500, 500, 500, 500);
    const other = await stripe.checkout.sessions.create(order());
    const gaveUp = once(standIn.webhookEvents, "gave-up");
    await standIn.pay(other.id);
    const [failed] = await gaveUp;
    assert.deepEqual(failed.attempts.map((a) => a.status), [500, 500, 500, 500]);
    assert.equal(failed.delivered, false);

    const resent = await standIn.redeliver(failed.eventId);
    assert.deepEqual(resent.attempts.map((a) => a.status), [200]);
  });
});
