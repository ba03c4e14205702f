import { randomUUID } from "node:crypto";

// The gateway's own answers for the faults the proxy makes up, with the
// CORS headers the gateway gives the app's pages, so a page sees a 429 as
// a 429 and not as a blocked request.

const APP_ORIGINS = new Set(["veloro://app", "http://localhost:1420", "http://127.0.0.1:1420"]);

const ANSWERS = {
  401: () => ({ codigo: "token_invalido", mensagem: "Token de acesso inválido ou expirado." }),
  402: () => ({
    codigo: "saldo_insuficiente",
    mensagem: "Créditos insuficientes.",
    saldoAtual: 0,
    creditosNecessarios: 1,
    motivo: "creditos_insuficientes",
    acoesSugeridas: [],
  }),
  429: (retryAfter) => ({
    codigo: "rate_limit_excedido",
    mensagem: "Muitas requisições; tente de novo em instantes.",
    limiteExcedido: "proxy",
    ...(retryAfter === undefined ? {} : { retryAfterSegundos: retryAfter }),
  }),
  503: () => ({ codigo: "servico_indisponivel", mensagem: "Serviço temporariamente indisponível." }),
};

export function corsHeaders(origin) {
  if (!origin || !APP_ORIGINS.has(origin)) return {};
  return { "Access-Control-Allow-Origin": origin, Vary: "Origin", "Access-Control-Expose-Headers": "Retry-After, X-Correlation-Id" };
}

// Status line, headers and body of a fault's answer.
export function faultAnswer(fault, origin) {
  const correlationId = randomUUID();
  const body = JSON.stringify({ ...ANSWERS[fault.status](fault.retryAfter), correlationId });
  const headers = {
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": String(Buffer.byteLength(body)),
    "X-Correlation-Id": correlationId,
    ...(fault.status === 429 && fault.retryAfter !== undefined ? { "Retry-After": String(fault.retryAfter) } : {}),
    ...corsHeaders(origin),
  };
  return { status: fault.status, headers, body };
}
