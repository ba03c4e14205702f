import { errorFromResponse } from "./errors";
import { parseSseStream } from "./sse";
import type {
  AgentActionRequest,
  AgentActionResult,
  AssistantCatalogue,
  AuthTokenResponse,
  ChatChunk,
  ChatRequest,
  CheckoutResponse,
  CreditsResponse,
  HeartbeatResult,
  SttTokenResult,
} from "./types";

export type FetchImpl = (input: string, init: RequestInit) => Promise<Response>;

export interface GatewayClientOptions {
  baseUrl: string;
  fetch?: FetchImpl;
  accessToken?: string;
}

type JsonObject = Record<string, unknown>;

function optionalNumber(value: unknown): number | null {
  return typeof value === "number" ? value : null;
}

// The one page-side client of the gateway. It keeps only the access token;
// retrying after an AuthError is the caller's decision, not this client's.
export class GatewayClient {
  readonly baseUrl: string;
  private readonly fetchImpl: FetchImpl;
  private accessToken: string | undefined;

  constructor(options: GatewayClientOptions) {
    this.baseUrl = options.baseUrl.replace(/\/+$/, "");
    // Bound late so a page that swaps its fetch (tests, polyfills) is honoured.
    this.fetchImpl = options.fetch ?? ((input, init) => fetch(input, init));
    this.accessToken = options.accessToken;
  }

  setAccessToken(token: string): void {
    this.accessToken = token;
  }

  async authToken(credencialSessao: string, deviceId: string): Promise<AuthTokenResponse> {
    const response = await this.fetchImpl(`${this.baseUrl}/auth/token`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ credencialSessao, deviceId }),
    });
    const answer = await this.readJson<AuthTokenResponse>(response);
    this.accessToken = answer.accessToken;
    return answer;
  }

  async sttToken(): Promise<SttTokenResult> {
    const answer = await this.readJson<JsonObject>(await this.post("/stt/token", {}));
    return {
      token: answer.token as string,
      sttToken: answer.token as string,
      expiresAt: answer.expiresAt,
      sessionId: answer.sessionId as string | undefined,
      heartbeatSec: answer.heartbeatSec as number | undefined,
    };
  }

  async sttSessionHeartbeat(sessionId: string): Promise<HeartbeatResult> {
    const response = await this.post(`/stt/sessions/${sessionId}/heartbeat`, {});
    if (response.status === 410) return { status: "cortada", motivo: "sessao_encerrada" };
    if (response.status === 402) {
      const body: unknown = await response.json().catch(() => undefined);
      const motivo = typeof body === "object" && body !== null ? (body as JsonObject).motivo : undefined;
      return { status: "cortada", motivo: motivo === "trial_esgotado" ? "trial_esgotado" : "creditos_insuficientes" };
    }
    const answer = await this.readJson<JsonObject>(response);
    return {
      status: "ok",
      secondsConsumed: answer.secondsConsumed as number,
      trialSttSegundosRestantes: optionalNumber(answer.trialSttSegundosRestantes),
      saldoAtual: optionalNumber(answer.saldoAtual),
    };
  }

  async sttSessionEnd(sessionId: string): Promise<void> {
    const response = await this.post(`/stt/sessions/${sessionId}/end`, {});
    if (response.ok || response.status === 402 || response.status === 410) return;
    throw await errorFromResponse(response);
  }

  async credits(): Promise<CreditsResponse> {
    return this.readJson(await this.request("GET", "/credits"));
  }

  async criarCheckout(sku: string, urlRetorno?: string): Promise<CheckoutResponse> {
    const body: JsonObject = urlRetorno ? { sku, urlRetorno } : { sku };
    return this.readJson(await this.post("/checkout", body));
  }

  async listAssistants(): Promise<AssistantCatalogue> {
    return this.readJson(await this.request("GET", "/assistants"));
  }

  async runAgentAction(assistantId: string, acaoId: string, body: AgentActionRequest): Promise<AgentActionResult> {
    const path = `/assistants/${encodeURIComponent(assistantId)}/acoes/${encodeURIComponent(acaoId)}`;
    return this.readJson(await this.post(path, body));
  }

  // An aborted signal ends the request, and a consumer that stops early
  // cancels the body, so an answer nobody reads stops downloading.
  async *chatStream(request: ChatRequest, signal?: AbortSignal): AsyncGenerator<ChatChunk, void, undefined> {
    const response = await this.request("POST", "/chat/completions", { ...request, stream: true }, signal);
    if (!response.ok || !response.body) throw await errorFromResponse(response);
    try {
      yield* parseSseStream<ChatChunk>(response.body);
    } finally {
      await response.body.cancel().catch(() => {});
    }
  }

  private post(path: string, body: JsonObject): Promise<Response> {
    return this.request("POST", path, body);
  }

  // The token is read here, when the request is built, so a token change
  // mid-flight affects only later requests.
  private request(method: string, path: string, body?: JsonObject, signal?: AbortSignal): Promise<Response> {
    const headers: Record<string, string> = { "Content-Type": "application/json" };
    if (this.accessToken) headers.Authorization = `Bearer ${this.accessToken}`;
    return this.fetchImpl(`${this.baseUrl}${path}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      signal,
    });
  }

  private async readJson<T>(response: Response): Promise<T> {
    if (!response.ok) throw await errorFromResponse(response);
    return (await response.json()) as T;
  }
}
