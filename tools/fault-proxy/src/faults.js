import { EventEmitter } from "node:events";

// Failures a test asks for on chosen calls: the next `count` requests that
// match `method` and `path` (":name" matches any one segment), after the
// first `skip` of them, are answered 401, 402, 429 or 503 in the gateway's
// error shape, held without an answer (`hang`), held for `stallMs` and then
// passed on, or passed on with their answer's stream held after
// `stallAfterEvents` server-sent events (for `stallMs`, or until the
// caller goes). A websocket's upgrade is a GET of its path.

export const STATUSES = new Set([401, 402, 429, 503]);

export class FaultError extends Error {}

function matches(pattern, pathname) {
  const want = pattern.split("/").filter(Boolean);
  const have = pathname.split("/").filter(Boolean);
  return want.length === have.length && want.every((segment, i) => segment.startsWith(":") || segment === have[i]);
}

const natural = (value) => Number.isInteger(value) && value >= 0;

export function faultFrom(body) {
  const { method = "POST", path, status, hang = false, stallMs, stallAfterEvents, count = 1, skip = 0, retryAfter } = body ?? {};
  if (typeof method !== "string" || typeof path !== "string" || !path.startsWith("/")) {
    throw new FaultError("method e path (começando com /) são obrigatórios.");
  }
  if (stallMs !== undefined && !(Number.isInteger(stallMs) && stallMs > 0)) throw new FaultError("stallMs deve ser um inteiro positivo.");
  if (stallAfterEvents !== undefined && !natural(stallAfterEvents)) throw new FaultError("stallAfterEvents deve ser um inteiro não negativo.");
  const kinds = [hang === true, stallAfterEvents !== undefined, stallMs !== undefined && stallAfterEvents === undefined, status !== undefined].filter(Boolean).length;
  if (kinds === 0) throw new FaultError("dê status (401, 402, 429 ou 503), hang: true, stallMs ou stallAfterEvents.");
  if (kinds > 1) throw new FaultError("use só um de status, hang, stallMs e stallAfterEvents (este aceita stallMs).");
  if (status !== undefined && !STATUSES.has(status)) throw new FaultError("status deve ser 401, 402, 429 ou 503.");
  for (const [name, value] of [["count", count], ["skip", skip], ["retryAfter", retryAfter ?? 0]]) {
    if (!natural(value)) throw new FaultError(`${name} deve ser um inteiro não negativo.`);
  }
  if (count === 0) throw new FaultError("count deve ser ao menos 1.");
  return { method: method.toUpperCase(), path, status, hang: hang === true, stallMs, stallAfterEvents, count, skip, retryAfter };
}

export class FaultPlan {
  constructor() {
    this.pending = [];
    // "held" {method, path} for every call left unanswered or whose stream is held.
    this.events = new EventEmitter();
  }

  add(fault) {
    this.pending.push(faultFrom(fault));
  }

  clear() {
    this.pending.length = 0;
  }

  // The fault this request gets, if any; every match uses up one skip or
  // one of the fault's count.
  take(method, pathname) {
    const fault = this.pending.find((f) => f.method === method && matches(f.path, pathname));
    if (!fault) return undefined;
    if (fault.skip > 0) {
      fault.skip -= 1;
      return undefined;
    }
    fault.count -= 1;
    if (fault.count === 0) this.pending.splice(this.pending.indexOf(fault), 1);
    return fault;
  }
}
