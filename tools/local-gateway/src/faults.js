import { EventEmitter } from "node:events";
import { HttpError, badRequest, sendError } from "./http.js";

// Failures a test asks for on chosen calls: the next `count` requests that
// match `method` and `path` (":name" matches any one segment), after the
// first `skip` of them, are answered 401, 402, 429 or 503 in the gateway's
// error shape, held without an answer until the gateway closes, or held for
// `stallMs` and then answered as usual.

const STATUSES = new Set([401, 402, 429, 503]);

function matches(pattern, pathname) {
  const want = pattern.split("/").filter(Boolean);
  const have = pathname.split("/").filter(Boolean);
  return want.length === have.length && want.every((segment, i) => segment.startsWith(":") || segment === have[i]);
}

const naturalOr = (value, fallback) => (value === undefined ? fallback : value);

// Checks a fault as a test sends it; throws a 400 for one that would do
// nothing or something the gateway never does.
export function faultFrom(body) {
  const { method = "POST", path, status, hang = false, stallMs, count = 1, skip = 0, retryAfter } = body ?? {};
  if (typeof method !== "string" || typeof path !== "string" || !path.startsWith("/")) {
    throw badRequest("method e path (começando com /) são obrigatórios.");
  }
  const stalls = stallMs !== undefined;
  if (stalls && (!Number.isInteger(stallMs) || stallMs <= 0)) throw badRequest("stallMs deve ser um inteiro positivo.");
  if (hang !== true && !stalls && !STATUSES.has(status)) {
    throw badRequest("status deve ser 401, 402, 429 ou 503, ou hang deve ser true, ou stallMs deve ser dado.");
  }
  if ([hang === true, stalls, status !== undefined].filter(Boolean).length > 1) {
    throw badRequest("use só um de status, hang e stallMs.");
  }
  for (const [name, value] of [
    ["count", count],
    ["skip", skip],
    ["retryAfter", naturalOr(retryAfter, 0)],
  ]) {
    if (!Number.isInteger(value) || value < 0) throw badRequest(`${name} deve ser um inteiro não negativo.`);
  }
  if (count === 0) throw badRequest("count deve ser ao menos 1.");
  return { method: method.toUpperCase(), path, status, hang, stallMs, count, skip, retryAfter };
}

export class FaultPlan {
  constructor() {
    this.pending = [];
    // "held" carries the method and path of every request left unanswered.
    this.events = new EventEmitter();
  }

  add(fault) {
    this.pending.push(faultFrom(fault));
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

  // Holds a call for the fault's stallMs; false when the caller has gone
  // meanwhile, so there is nobody left to answer.
  stall(res, fault) {
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        res.off("close", gone);
        resolve(true);
      }, fault.stallMs);
      const gone = () => {
        clearTimeout(timer);
        resolve(false);
      };
      res.once("close", gone);
    });
  }

  answer(req, res, fault) {
    if (fault.hang) {
      this.events.emit("held", { method: req.method, path: req.url });
      return;
    }
    if (fault.status === 401) {
      sendError(res, new HttpError(401, "token_invalido", "Token de acesso inválido ou expirado."));
      return;
    }
    if (fault.status === 402) {
      const details = { saldoAtual: 0, creditosNecessarios: 1, motivo: "creditos_insuficientes", acoesSugeridas: [] };
      sendError(res, new HttpError(402, "saldo_insuficiente", "Créditos insuficientes.", details));
      return;
    }
    if (fault.status === 429) {
      const details = { limiteExcedido: "local" };
      if (fault.retryAfter !== undefined) {
        res.setHeader("Retry-After", String(fault.retryAfter));
        details.retryAfterSegundos = fault.retryAfter;
      }
      sendError(res, new HttpError(429, "rate_limit_excedido", "Muitas requisições; tente de novo em instantes.", details));
      return;
    }
    sendError(res, new HttpError(503, "servico_indisponivel", "Serviço temporariamente indisponível."));
  }
}
