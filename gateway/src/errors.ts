// Failures a route answers with, in the contract's error body
// {codigo, mensagem, correlationId, ...details}.

export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly codigo: string,
    mensagem: string,
    readonly details: Record<string, unknown> = {},
    readonly headers: Record<string, string> = {},
  ) {
    super(mensagem);
  }
}

export const badRequest = (mensagem: string, details: Record<string, unknown> = {}) =>
  new HttpError(400, "requisicao_invalida", mensagem, details);

export const unauthenticated = () => new HttpError(401, "nao_autenticado", "Token de acesso ausente, desconhecido ou expirado.");

export const unavailable = (mensagem = "Serviço temporariamente indisponível.") =>
  new HttpError(503, "servico_indisponivel", mensagem);

export const rateLimited = (retryAfterSeconds: number, limite: string) =>
  new HttpError(
    429,
    "rate_limit_excedido",
    "Muitas requisições; tente de novo em instantes.",
    { limiteExcedido: limite, retryAfterSegundos: retryAfterSeconds },
    { "Retry-After": String(retryAfterSeconds) },
  );
