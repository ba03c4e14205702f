import type { SpeechProviderConfig } from "../config.ts";
import { unavailable } from "../errors.ts";

// The speech provider's token grant: the page streams its audio to the
// provider directly with a short-lived token, so the operator's key never
// leaves the gateway. `POST /v1/auth/grant` with `Authorization: Token <key>`
// answers `{access_token, expires_in}` (seconds; 30 by default).

export interface SpeechToken {
  token: string;
  expiresAt: Date;
}

export interface SpeechProvider {
  grant(): Promise<SpeechToken>;
}

export type OperatorLog = (message: string, fields?: Record<string, unknown>) => void;

const GRANT_TIMEOUT_MS = 10_000;

export class SpeechGrantClient implements SpeechProvider {
  constructor(
    private readonly config: SpeechProviderConfig,
    private readonly operatorLog: OperatorLog,
  ) {}

  async grant(): Promise<SpeechToken> {
    let response: Response;
    try {
      response = await fetch(`${this.config.apiUrl}/v1/auth/grant`, {
        method: "POST",
        headers: { Authorization: `Token ${this.config.apiKey}`, "Content-Type": "application/json", Accept: "application/json" },
        body: "{}",
        signal: AbortSignal.timeout(GRANT_TIMEOUT_MS),
      });
    } catch (error) {
      this.operatorLog("speech grant unreachable", { error: (error as Error).name });
      throw unavailable("O serviço de transcrição não respondeu.");
    }
    if (!response.ok) {
      // A refused key is the operator's problem, never the user's sign-in.
      this.operatorLog("speech grant refused", { status: response.status });
      await response.body?.cancel();
      throw unavailable("O serviço de transcrição está indisponível.");
    }
    const body = (await response.json().catch(() => null)) as { access_token?: unknown; expires_in?: unknown } | null;
    if (typeof body?.access_token !== "string" || body.access_token === "") {
      this.operatorLog("speech grant answered without access_token");
      throw unavailable("O serviço de transcrição está indisponível.");
    }
    const ttl = typeof body.expires_in === "number" && body.expires_in > 0 ? body.expires_in : 30;
    return { token: body.access_token, expiresAt: new Date(Date.now() + ttl * 1000) };
  }
}
