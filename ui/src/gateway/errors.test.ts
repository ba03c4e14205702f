import { describe, expect, it } from "vitest";
import {
  AuthError,
  errorFromResponse,
  GatewayError,
  NoCreditsError,
  RateLimitError,
  UnexpectedGatewayError,
} from "./errors";

const json = (status: number, body: unknown, headers: Record<string, string> = {}) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json", ...headers } });

describe("errorFromResponse", () => {
  it.each([
    ["a 401 with a body that is not JSON", new Response("<html>nope</html>", { status: 401 }), AuthError, "nao_autenticado"],
    ["a 401 with JSON null", json(401, null), AuthError, "nao_autenticado"],
    ["a 402 with an empty body", new Response(null, { status: 402 }), NoCreditsError, "saldo_insuficiente"],
    ["a 429 with a JSON list", json(429, [1, 2]), RateLimitError, "rate_limit_excedido"],
    ["a 503", new Response("", { status: 503 }), UnexpectedGatewayError, "erro_inesperado"],
  ])("maps %s to its class with the default message and no correlation id", async (_case, response, kind, codigo) => {
    const error = await errorFromResponse(response);
    expect(error).toBeInstanceOf(kind);
    expect(error).toBeInstanceOf(GatewayError);
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({ name: kind.name, codigo, message: `O gateway respondeu ${response.status}.` });
    expect(error.correlationId).toBeUndefined();
  });

  it("carries the gateway's message and correlation id", async () => {
    const error = await errorFromResponse(json(500, { mensagem: "Falha no provedor", correlationId: "c-42" }));
    expect(error).toMatchObject({ message: "Falha no provedor", correlationId: "c-42", status: 500 });
  });

  it("fills a 402 without fields with the defaults", async () => {
    const error = await errorFromResponse(json(402, {}));
    expect(error).toMatchObject({
      saldoAtual: 0,
      creditosNecessarios: 0,
      acoesSugeridas: [],
      motivo: "creditos_insuficientes",
    });
  });

  it("keeps a 402's own fields", async () => {
    const body = { saldoAtual: 3, creditosNecessarios: 5, acoesSugeridas: [{ sku: "creditos-2990" }], motivo: "trial_esgotado" };
    expect(await errorFromResponse(json(402, body))).toMatchObject(body);
  });

  it.each([
    ["body field over header", { retryAfterSegundos: 12 }, "30", 12],
    ["header in seconds", {}, "30", 30],
    ["neither", {}, undefined, 0],
    ["blank header", {}, "  ", 0],
    ["a date in the header", {}, "Wed, 21 Oct 2026 07:28:00 GMT", 0],
    ["a fraction of a second", {}, "1.5", 1.5],
    ["a negative number", {}, "-5", 0],
    ["a hexadecimal number", {}, "0x1e", 0],
    ["an exponent", {}, "1e3", 0],
    ["a number with a unit", {}, "30s", 0],
    ["infinity", {}, "Infinity", 0],
  ])("reads the 429 wait: %s", async (_case, body, header, retryAfter) => {
    const error = await errorFromResponse(json(429, { ...body, limiteExcedido: "minuto" }, header ? { "Retry-After": header } : {}));
    expect(error).toBeInstanceOf(RateLimitError);
    expect(error).toMatchObject({ retryAfter, limiteExcedido: "minuto" });
  });
});
