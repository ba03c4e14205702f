import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import Stripe from "stripe";
import { backends, gatewayOn, openDatabase } from "./support/gateway.ts";
import { fakeStripe, PAYMENT_KEY, WEBHOOK_SECRET } from "./support/providers.ts";

// The provider's own helper signs test deliveries as its documentation says:
// `Stripe-Signature: t=<time>,v1=<HMAC-SHA256 of "<t>.<body>">`.
const signer = new Stripe("sk_test_assinatura");
const sign = (payload: string, secret = WEBHOOK_SECRET, timestamp?: number) =>
  signer.webhooks.generateTestHeaderString({ payload, secret, ...(timestamp ? { timestamp } : {}) });

function completedEvent(session: { id: string; client_reference_id: string; metadata: Record<string, string> }, n = 1) {
  return JSON.stringify({
    id: `evt_test_${n}`,
    object: "event",
    type: "checkout.session.completed",
    data: { object: { ...session, object: "checkout.session", payment_status: "paid", status: "complete" } },
  });
}

let stripe: Awaited<ReturnType<typeof fakeStripe>>;
before(async () => {
  stripe = await fakeStripe();
});
after(() => stripe.close());

for (const backend of backends()) {
  describe(`checkout through the payment provider on ${backend.name}`, () => {
    let g: Awaited<ReturnType<typeof gatewayOn>>;
    let databaseUrl: string;
    before(async () => {
      databaseUrl = await backend.databaseUrl();
      g = await gatewayOn(databaseUrl, {
        VELORO_PAYMENT_API_URL: stripe.url,
        VELORO_PAYMENT_SECRET_KEY: PAYMENT_KEY,
        VELORO_PAYMENT_WEBHOOK_SECRET: WEBHOOK_SECRET,
        VELORO_GATEWAY_PUBLIC_URL: "https://gateway.exemplo.com.br",
      });
    });
    after(() => g.gateway.close());

    const webhook = (body: string, signature?: string) =>
      g.request("/v1/payments/webhook", { method: "POST", body, headers: signature === undefined ? {} : { "Stripe-Signature": signature } });

    async function checkout(token: string, urlRetorno?: string) {
      const answer = await g.request("/v1/checkout", { method: "POST", body: { sku: "creditos-2990", ...(urlRetorno ? { urlRetorno } : {}) }, token });
      assert.equal(answer.status, 200, answer.text);
      const id = answer.json.url.split("/").at(-1) as string;
      const form = stripe.sessions.get(id)!;
      return { url: answer.json.url as string, session: { id, client_reference_id: form.client_reference_id!, metadata: { checkoutId: form["metadata[checkoutId]"]!, sku: "creditos-2990" } }, form };
    }

    it("creates a Checkout Session for the package's price in BRL and answers its hosted address", async () => {
      const token = await g.signIn();
      const { url, form } = await checkout(token, "veloro://app/compra");
      assert.match(url, /^https:\/\/checkout\.stripe\.com\/c\/pay\/cs_test_\d+$/);
      assert.equal(form.mode, "payment");
      assert.equal(form["line_items[0][price_data][currency]"], "brl");
      assert.equal(form["line_items[0][price_data][unit_amount]"], "2990");
      assert.equal(form.success_url, "veloro://app/compra");
      assert.ok(form["metadata[accountId]"]);
      const plain = await checkout(token);
      assert.equal(plain.form.success_url, "https://gateway.exemplo.com.br/checkout/retorno");
      assert.equal((await g.request("/checkout/retorno")).status, 200);
    });

    it("credits a completed checkout once, though its webhook arrives five times, some at once", async () => {
      const token = await g.signIn();
      const { session } = await checkout(token);
      const body = completedEvent(session);
      assert.equal((await webhook(body, sign(body))).status, 200);
      const replays = await Promise.all(Array.from({ length: 4 }, () => webhook(body, sign(body))));
      assert.deepEqual(replays.map((r) => r.status), [200, 200, 200, 200]);
      assert.equal((await g.request("/v1/credits", { token })).json.saldoAtual, 120);
      const db = openDatabase(databaseUrl);
      try {
        const rows = await db.query("SELECT amount FROM ledger WHERE kind = 'purchase' AND reference = $1", [session.id]);
        assert.deepEqual(rows.map((r) => Number(r.amount)), [100]);
      } finally {
        await db.close();
      }
    });

    it("refuses a forged, tampered, stale or unsigned webhook with 400 and credits nothing", async () => {
      const token = await g.signIn();
      const { session } = await checkout(token);
      const body = completedEvent(session, 2);
      const other = completedEvent({ ...session, id: "cs_test_outra" }, 3);
      const cases: [string, string | undefined][] = [
        ["signed with another secret", sign(body, "whsec_de_outro")],
        ["signed for another body", sign(other)],
        ["signed ten minutes ago", sign(body, WEBHOOK_SECRET, Math.floor(Date.now() / 1000) - 600)],
        ["without a signature", undefined],
        ["with a signature header of nonsense", "t=1,v1=abc"],
      ];
      for (const [name, signature] of cases) {
        const answer = await webhook(body, signature);
        assert.equal(answer.status, 400, name);
        assert.equal(answer.json.codigo, "assinatura_invalida", name);
      }
      assert.equal((await g.request("/v1/credits", { token })).json.saldoAtual, 20);
    });

    it("takes other events and unpaid sessions without crediting", async () => {
      const token = await g.signIn();
      const { session } = await checkout(token);
      const unpaid = JSON.stringify({ id: "evt_u", object: "event", type: "checkout.session.completed", data: { object: { ...session, object: "checkout.session", payment_status: "unpaid" } } });
      const expired = JSON.stringify({ id: "evt_e", object: "event", type: "checkout.session.expired", data: { object: { ...session, object: "checkout.session" } } });
      for (const body of [unpaid, expired]) assert.equal((await webhook(body, sign(body))).status, 200);
      assert.equal((await g.request("/v1/credits", { token })).json.saldoAtual, 20);
    });
  });
}
