import qs from "qs";
import { StripeApiError, invalidValue, missing } from "./errors.js";

// The Checkout Session creation parameters, form-encoded with bracketed
// keys as the provider's API and its SDKs send them, read and checked for
// what the stand-in supports: one-off payments with inline or known prices.

const DAY = 24 * 60 * 60;

export function parseForm(text) {
  return qs.parse(text, { depth: 6, arrayLimit: 100, parameterLimit: 1000 });
}

function integer(value, param, { min = 0 } = {}) {
  if (typeof value !== "string" || !/^-?\d+$/.test(value)) throw invalidValue(param, `Invalid integer: ${value}`);
  const number = Number(value);
  if (number < min) throw new StripeApiError(400, `Invalid ${param}: must be at least ${min}`, { code: "parameter_invalid_integer", param });
  return number;
}

function url(value, param) {
  if (value === undefined) return null;
  try {
    if (!["http:", "https:"].includes(new URL(String(value).replace("{CHECKOUT_SESSION_ID}", "x")).protocol)) throw new Error();
  } catch {
    throw new StripeApiError(400, "Not a valid URL", { code: "url_invalid", param });
  }
  return String(value);
}

function metadataOf(value) {
  if (value === undefined || value === "") return {};
  if (typeof value !== "object" || Array.isArray(value)) throw new StripeApiError(400, "Invalid object", { code: "parameter_invalid_empty", param: "metadata" });
  const entries = Object.entries(value);
  if (entries.length > 50) throw new StripeApiError(400, "Metadata can have at most 50 keys.", { param: "metadata" });
  for (const [key, text] of entries) {
    if (key.length > 40) throw new StripeApiError(400, "Metadata keys can have at most 40 characters.", { param: `metadata[${key}]` });
    if (typeof text !== "string" || text.length > 500) throw new StripeApiError(400, "Metadata values can have at most 500 characters.", { param: `metadata[${key}]` });
  }
  return Object.fromEntries(entries);
}

function lineItem(item, i, prices) {
  const at = (name) => `line_items[${i}][${name}]`;
  if (typeof item !== "object" || item === null) throw missing(`line_items[${i}]`);
  if (item.quantity === undefined) throw missing(at("quantity"));
  const quantity = integer(item.quantity, at("quantity"), { min: 1 });
  if (item.price !== undefined) {
    const price = prices[item.price];
    if (!price) throw new StripeApiError(400, `No such price: '${item.price}'`, { code: "resource_missing", param: at("price") });
    return { quantity, currency: price.currency, unitAmount: price.unit_amount, name: price.name ?? item.price };
  }
  const data = item.price_data;
  if (typeof data !== "object" || data === null) throw missing(at("price"));
  if (!data.currency) throw missing(`${at("price_data")}[currency]`);
  if (!/^[a-z]{3}$/.test(data.currency)) throw new StripeApiError(400, `Invalid currency: ${data.currency}.`, { param: `${at("price_data")}[currency]` });
  if (data.unit_amount === undefined) throw missing(`${at("price_data")}[unit_amount]`);
  const unitAmount = integer(data.unit_amount, `${at("price_data")}[unit_amount]`);
  const name = data.product_data?.name ?? data.product;
  if (!name) throw missing(`${at("price_data")}[product_data][name]`);
  return { quantity, currency: data.currency, unitAmount, name: String(name) };
}

// `prices` maps known price ids to {currency, unit_amount, name}.
export function readSessionParams(params, prices, nowSeconds) {
  if (params.mode === undefined) throw missing("mode");
  if (params.mode !== "payment") {
    throw new StripeApiError(400, `Invalid mode: the stand-in supports only payment, not ${params.mode}.`, { code: "parameter_invalid_string", param: "mode" });
  }
  if (!Array.isArray(params.line_items) || params.line_items.length === 0) throw missing("line_items");
  const items = params.line_items.map((item, i) => lineItem(item, i, prices));
  const currencies = new Set(items.map((item) => item.currency));
  if (currencies.size > 1) throw new StripeApiError(400, "All line items must use the same currency.", { param: "line_items" });
  const expiresAt = params.expires_at === undefined ? nowSeconds + DAY : integer(params.expires_at, "expires_at");
  if (expiresAt < nowSeconds + 30 * 60 || expiresAt > nowSeconds + DAY) {
    throw new StripeApiError(400, "The expires_at timestamp must be between 30 minutes and 24 hours from now.", { param: "expires_at" });
  }
  return {
    items,
    currency: items[0].currency,
    amount: items.reduce((sum, item) => sum + item.unitAmount * item.quantity, 0),
    successUrl: url(params.success_url, "success_url"),
    cancelUrl: url(params.cancel_url, "cancel_url"),
    metadata: metadataOf(params.metadata),
    clientReferenceId: params.client_reference_id === undefined ? null : String(params.client_reference_id).slice(0, 200),
    customerEmail: params.customer_email === undefined ? null : String(params.customer_email),
    locale: params.locale === undefined ? null : String(params.locale),
    expiresAt,
  };
}
