import Stripe from "stripe";
import type { PaymentProviderConfig } from "../config.ts";
import type { CreditPackage } from "../catalogue.ts";
import { HttpError, unavailable } from "../errors.ts";
import type { OperatorLog } from "./speech.ts";

// Hosted checkout through Stripe Checkout, with the provider's own SDK
// pointed at the configured API address. The account and our checkout id
// travel in the session's metadata and come back in the signed webhook.

export interface CheckoutSession {
  id: string;
  url: string;
}

export interface PaidCheckout {
  checkoutId: string;
  providerSessionId: string;
}

export interface PaymentProvider {
  createSession(input: { checkoutId: string; accountId: string; pacote: CreditPackage; successUrl: string; cancelUrl: string }): Promise<CheckoutSession>;
  /** Verifies a webhook delivery; null for an event that pays nothing. Throws 400 for a bad signature. */
  paidCheckout(rawBody: Buffer, signature: string | undefined): PaidCheckout | null;
}

// The provider's documented tolerance between the signature's time and ours.
const SIGNATURE_TOLERANCE_SEC = 300;

export class StripeCheckout implements PaymentProvider {
  private readonly stripe: Stripe;

  constructor(
    private readonly config: PaymentProviderConfig,
    private readonly operatorLog: OperatorLog,
  ) {
    const api = new URL(config.apiUrl);
    this.stripe = new Stripe(config.secretKey, {
      host: api.hostname,
      port: api.port || (api.protocol === "https:" ? 443 : 80),
      protocol: api.protocol === "https:" ? "https" : "http",
      maxNetworkRetries: 2,
      timeout: 15_000,
      telemetry: false,
    });
  }

  async createSession({ checkoutId, accountId, pacote, successUrl, cancelUrl }: Parameters<PaymentProvider["createSession"]>[0]) {
    try {
      const session = await this.stripe.checkout.sessions.create(
        {
          mode: "payment",
          client_reference_id: checkoutId,
          metadata: { checkoutId, accountId, sku: pacote.sku },
          line_items: [{ quantity: 1, price_data: { currency: "brl", unit_amount: pacote.precoCentavos, product_data: { name: pacote.nome } } }],
          success_url: successUrl,
          cancel_url: cancelUrl,
          locale: "pt-BR",
        },
        { idempotencyKey: `checkout:${checkoutId}` },
      );
      if (!session.url) throw new Error("session without url");
      return { id: session.id, url: session.url };
    } catch (error) {
      this.operatorLog("payment provider refused a checkout session", {
        error: error instanceof Stripe.errors.StripeError ? error.type : (error as Error).name,
        status: error instanceof Stripe.errors.StripeError ? error.statusCode : undefined,
      });
      throw unavailable("O pagamento está indisponível no momento.");
    }
  }

  paidCheckout(rawBody: Buffer, signature: string | undefined): PaidCheckout | null {
    let event: Stripe.Event;
    try {
      event = this.stripe.webhooks.constructEvent(rawBody, signature ?? "", this.config.webhookSecret, SIGNATURE_TOLERANCE_SEC);
    } catch {
      throw new HttpError(400, "assinatura_invalida", "Assinatura do webhook inválida.");
    }
    if (event.type !== "checkout.session.completed" && event.type !== "checkout.session.async_payment_succeeded") return null;
    const session = event.data.object;
    if (session.payment_status !== "paid") return null;
    const checkoutId = session.metadata?.checkoutId ?? session.client_reference_id;
    return checkoutId ? { checkoutId, providerSessionId: session.id } : null;
  }
}
