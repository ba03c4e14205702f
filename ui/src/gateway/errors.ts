// Failures of the gateway, told apart by class. Every failing status maps to
// exactly one of the four subclasses; the message is the gateway's own
// `mensagem` when it sent one.

export class GatewayError extends Error {
  readonly codigo: string;
  readonly correlationId: unknown;

  constructor(message: string, codigo: string, correlationId?: unknown) {
    super(message);
    this.name = "GatewayError";
    this.codigo = codigo;
    this.correlationId = correlationId;
  }
}

export class AuthError extends GatewayError {
  constructor(message: string, correlationId?: unknown) {
    super(message, "nao_autenticado", correlationId);
    this.name = "AuthError";
  }
}

export interface NoCreditsDetails {
  saldoAtual?: number;
  creditosNecessarios?: number;
  acoesSugeridas?: unknown[];
  motivo?: string;
}

export class NoCreditsError extends GatewayError {
  readonly saldoAtual: number;
  readonly creditosNecessarios: number;
  readonly acoesSugeridas: unknown[];
  readonly motivo: string;

  constructor(message: string, details: NoCreditsDetails = {}, correlationId?: unknown) {
    super(message, "saldo_insuficiente", correlationId);
    this.name = "NoCreditsError";
    this.saldoAtual = details.saldoAtual ?? 0;
    this.creditosNecessarios = details.creditosNecessarios ?? 0;
    this.acoesSugeridas = details.acoesSugeridas ?? [];
    this.motivo = details.motivo ?? "creditos_insuficientes";
  }
}

export class RateLimitError extends GatewayError {
  readonly retryAfter: number;
  readonly limiteExcedido: unknown;

  constructor(message: string, retryAfter: number, limiteExcedido?: unknown, correlationId?: unknown) {
    super(message, "rate_limit_excedido", correlationId);
    this.name = "RateLimitError";
    this.retryAfter = retryAfter;
    this.limiteExcedido = limiteExcedido;
  }
}

export class UnexpectedGatewayError extends GatewayError {
  readonly status: number;

  constructor(message: string, status: number, correlationId?: unknown) {
    super(message, "erro_inesperado", correlationId);
    this.name = "UnexpectedGatewayError";
    this.status = status;
  }
}

// A call the page stopped waiting for: the gateway did not answer within
// the caller's time limit. It never answered, so it is no GatewayError.
export class GatewayTimeoutError extends Error {
  readonly timeoutMs: number;

  constructor(timeoutMs: number) {
    super(`O gateway não respondeu em ${Math.round(timeoutMs / 1000)} s.`);
    this.name = "GatewayTimeoutError";
    this.timeoutMs = timeoutMs;
  }
}

type ErrorBody = Record<string, unknown>;

async function readErrorBody(response: Response): Promise<ErrorBody | undefined> {
  try {
    const body: unknown = await response.json();
    return typeof body === "object" && body !== null ? (body as ErrorBody) : undefined;
  } catch {
    return undefined;
  }
}

function numberField(body: ErrorBody | undefined, key: string): number | undefined {
  const value = body?.[key];
  return typeof value === "number" ? value : undefined;
}

function stringField(body: ErrorBody | undefined, key: string): string | undefined {
  const value = body?.[key];
  return typeof value === "string" ? value : undefined;
}

// "Retry-After" holds seconds or an HTTP date. Only plain decimal seconds
// are honoured: a date, and anything a number parser would stretch to read
// ("-5", "0x1e", "1e3"), mean "no hint" (0).
const DECIMAL_SECONDS = /^\d+(?:\.\d+)?$/;

function retryAfterHeader(response: Response): number {
  const header = response.headers.get("Retry-After")?.trim() ?? "";
  return DECIMAL_SECONDS.test(header) ? Number(header) : 0;
}

export async function errorFromResponse(response: Response): Promise<GatewayError> {
  const body = await readErrorBody(response);
  const message = stringField(body, "mensagem") ?? `O gateway respondeu ${response.status}.`;
  const correlationId = body?.correlationId;
  switch (response.status) {
    case 401:
      return new AuthError(message, correlationId);
    case 402: {
      const sugeridas = body?.acoesSugeridas;
      return new NoCreditsError(
        message,
        {
          saldoAtual: numberField(body, "saldoAtual"),
          creditosNecessarios: numberField(body, "creditosNecessarios"),
          acoesSugeridas: Array.isArray(sugeridas) ? sugeridas : undefined,
          motivo: stringField(body, "motivo"),
        },
        correlationId,
      );
    }
    case 429:
      return new RateLimitError(
        message,
        numberField(body, "retryAfterSegundos") ?? retryAfterHeader(response),
        body?.limiteExcedido,
        correlationId,
      );
    default:
      return new UnexpectedGatewayError(message, response.status, correlationId);
  }
}
