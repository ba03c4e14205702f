import type { EventEmitter } from "node:events";

export const API_VERSION: string;
export const DEFAULT_RETRY_DELAYS_MS: number[];
export function signatureHeader(body: string, secret: string, timestampSeconds: number): string;

export interface PaymentStandInOptions {
  host?: string;
  port?: number;
  /** sk_test_...; random when absent. */
  secretKey?: string;
  /** whsec_...; random when absent. */
  webhookSecret?: string;
  /** Where events are POSTed; none: they are only recorded. */
  webhookUrl?: string;
  /** The delays between attempts; its length bounds the retries. */
  retryDelaysMs?: number[];
  /** Known price ids for line_items[i][price]. */
  prices?: Record<string, { currency: string; unit_amount: number; name?: string }>;
  now?: () => number;
}

export interface CheckoutSession {
  id: string;
  object: "checkout.session";
  amount_subtotal: number;
  amount_total: number;
  cancel_url: string | null;
  client_reference_id: string | null;
  created: number;
  currency: string;
  customer: null;
  customer_email: string | null;
  expires_at: number;
  livemode: false;
  locale: string | null;
  metadata: Record<string, string>;
  mode: "payment";
  payment_intent: string | null;
  payment_method_types: string[];
  payment_status: "unpaid" | "paid";
  status: "open" | "complete" | "expired";
  success_url: string | null;
  total_details: { amount_discount: number; amount_shipping: number; amount_tax: number };
  ui_mode: "hosted";
  url: string;
}

export interface StripeEvent {
  id: string;
  object: "event";
  api_version: string;
  created: number;
  data: { object: CheckoutSession };
  livemode: false;
  pending_webhooks: number;
  request: { id: null; idempotency_key: null };
  type: "checkout.session.completed";
}

export interface Delivery {
  eventId: string;
  type: string;
  attempts: { at: number; status?: number; error?: string }[];
  delivered: boolean;
}

export interface PaymentStandIn {
  port: number;
  origin: string;
  /** The API's base address (the SDK's host, port and protocol). */
  apiUrl: string;
  secretKey: string;
  webhookSecret: string;
  webhookUrl: string | undefined;
  sessions: { get(id: string): CheckoutSession | undefined };
  events: StripeEvent[];
  deliveries: Delivery[];
  /** "attempt" (delivery, outcome), "delivered" (delivery), "gave-up" (delivery). */
  webhookEvents: EventEmitter;
  /** "event" (event) whenever a payment makes one. */
  emitter: EventEmitter;
  pay(sessionId: string): Promise<CheckoutSession>;
  redeliver(eventId: string): Promise<Delivery>;
  close(): Promise<void>;
}

export function startPaymentStandIn(options?: PaymentStandInOptions): Promise<PaymentStandIn>;
