// A DOMException from another realm (the webview's, a test's) is not an
// instance of this realm's Error, but carries its message all the same.
export function detailOf(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error || (typeof failure === "object" && failure !== null && "message" in failure)) {
    const { message } = failure as { message: unknown };
    if (typeof message === "string" && message !== "") return message;
  }
  return "erro desconhecido";
}

export class SttTokenError extends Error {
  // The gateway's own error, so the overlay can tell a lack of credits from
  // an unavailable service.
  readonly causa: unknown;

  constructor(causa: unknown) {
    super(`Não foi possível obter o token de STT do gateway: ${detailOf(causa)}`);
    this.name = "SttTokenError";
    this.causa = causa;
  }
}

export class SttConnectionError extends Error {
  constructor(failure: unknown) {
    super(`Conexão com o motor de STT em nuvem falhou: ${detailOf(failure)}`);
    this.name = "SttConnectionError";
  }
}

// A start that a stop or a newer start overtook. What it had opened is
// closed again; callers that stopped on purpose can ignore it.
export class SttStartCancelledError extends Error {
  constructor() {
    super("início da transcrição cancelado por uma parada ou um novo início");
    this.name = "SttStartCancelledError";
  }
}
