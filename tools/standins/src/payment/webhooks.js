import { createHmac } from "node:crypto";
import { EventEmitter } from "node:events";
import { setTimeout as delay } from "node:timers/promises";

// Signed event deliveries as the provider makes them: the raw JSON body,
// "Stripe-Signature: t=<unix seconds>,v1=<HMAC-SHA256 of "<t>.<body>">",
// a fresh signature on every attempt, and retries with growing delays while
// the endpoint answers anything but 2xx (or nothing). The provider retries
// for days; here the schedule is short and bounded.

export const DEFAULT_RETRY_DELAYS_MS = [1_000, 2_000, 4_000, 8_000, 16_000, 32_000];
const ATTEMPT_TIMEOUT_MS = 10_000;

export function signatureHeader(body, secret, timestamp) {
  const v1 = createHmac("sha256", secret).update(`${timestamp}.${body}`, "utf8").digest("hex");
  return `t=${timestamp},v1=${v1}`;
}

export class WebhookSender {
  constructor({ url, secret, retryDelaysMs = DEFAULT_RETRY_DELAYS_MS, now }) {
    this.url = url;
    this.secret = secret;
    this.retryDelaysMs = retryDelaysMs;
    this.now = now;
    this.deliveries = [];
    // "attempt" for each try, "delivered" and "gave-up" at the end of a delivery.
    this.events = new EventEmitter();
    this.stopping = new AbortController();
  }

  async attempt(event, body) {
    const header = signatureHeader(body, this.secret, Math.floor(this.now() / 1000));
    try {
      const response = await fetch(this.url, {
        method: "POST",
        headers: { "Content-Type": "application/json; charset=utf-8", "Stripe-Signature": header, "User-Agent": "Stripe/1.0 (+https://stripe.com/docs/webhooks)" },
        body,
        signal: AbortSignal.any([AbortSignal.timeout(ATTEMPT_TIMEOUT_MS), this.stopping.signal]),
      });
      await response.arrayBuffer();
      return { status: response.status };
    } catch (error) {
      return { error: error?.cause?.code ?? error?.name ?? "erro de rede" };
    }
  }

  // Delivers one event until the endpoint takes it or the schedule runs out;
  // resolves with the delivery's record.
  async deliver(event) {
    const body = JSON.stringify(event, null, 2);
    const delivery = { eventId: event.id, type: event.type, attempts: [], delivered: false };
    this.deliveries.push(delivery);
    if (!this.url) return delivery;
    for (let i = 0; ; i++) {
      const outcome = { at: this.now(), ...(await this.attempt(event, body)) };
      delivery.attempts.push(outcome);
      this.events.emit("attempt", delivery, outcome);
      if (outcome.status >= 200 && outcome.status < 300) {
        delivery.delivered = true;
        this.events.emit("delivered", delivery);
        return delivery;
      }
      if (i >= this.retryDelaysMs.length || this.stopping.signal.aborted) break;
      try {
        await delay(this.retryDelaysMs[i], undefined, { signal: this.stopping.signal });
      } catch {
        break;
      }
    }
    this.events.emit("gave-up", delivery);
    return delivery;
  }

  stop() {
    this.stopping.abort();
  }
}
