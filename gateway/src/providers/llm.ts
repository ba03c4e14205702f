import OpenAI from "openai";
import type { ChatMessage } from "../../../contract/gateway.ts";
import type { LanguageModelConfig } from "../config.ts";
import { HttpError, rateLimited, unavailable } from "../errors.ts";
import type { OperatorLog } from "./speech.ts";

// Any server of the OpenAI-compatible Chat Completions API (a hosted
// provider, or llama.cpp, Ollama or vLLM on the user's own machine), through
// the `openai` client with its base address set. The upstream's failures
// become the contract's: its rate limit a 429 with Retry-After, its 5xx or a
// time-out a 503, and its refusal of our key a 503 for the user with an
// operator-facing line in the log, never the user's own sign-in error.

export interface ChatDelta {
  content: string;
  finishReason: string | null;
}

export interface StreamBounds {
  firstTokenTimeoutMs: number;
  interTokenTimeoutMs: number;
}

export interface LanguageModel {
  /** Streams the answer's deltas; stops the upstream request when `signal` aborts. */
  stream(messages: ChatMessage[], signal: AbortSignal, bounds: StreamBounds): AsyncGenerator<ChatDelta, void, undefined>;
  /** The whole answer, for paid actions. */
  complete(messages: ChatMessage[], signal: AbortSignal, bounds: StreamBounds): Promise<string>;
}

class TimedOut extends Error {}

export class OpenAiCompatibleModel implements LanguageModel {
  private readonly client: OpenAI;

  constructor(
    private readonly config: LanguageModelConfig,
    private readonly operatorLog: OperatorLog,
  ) {
    this.client = new OpenAI({ baseURL: config.baseUrl, apiKey: config.apiKey, maxRetries: 0, timeout: 120_000 });
  }

  private failure(error: unknown): HttpError {
    if (error instanceof HttpError) return error;
    if (error instanceof TimedOut || error instanceof OpenAI.APIConnectionTimeoutError) {
      this.operatorLog("language model timed out");
      return unavailable("O modelo de linguagem demorou demais para responder.");
    }
    if (error instanceof OpenAI.APIError && error.status !== undefined) {
      if (error.status === 429) {
        const retryAfter = Number(error.headers?.get?.("retry-after"));
        return rateLimited(Number.isFinite(retryAfter) && retryAfter > 0 ? Math.ceil(retryAfter) : 5, "modelo");
      }
      if (error.status === 401 || error.status === 403) {
        this.operatorLog("language model refused the operator's key", { status: error.status });
      } else {
        this.operatorLog("language model failed", { status: error.status });
      }
      return unavailable("O modelo de linguagem está indisponível.");
    }
    this.operatorLog("language model unreachable", { error: (error as Error)?.name });
    return unavailable("O modelo de linguagem está indisponível.");
  }

  async *stream(messages: ChatMessage[], signal: AbortSignal, bounds: StreamBounds): AsyncGenerator<ChatDelta, void, undefined> {
    const upstream = new AbortController();
    const abort = () => upstream.abort();
    signal.addEventListener("abort", abort, { once: true });
    let timer: NodeJS.Timeout | undefined;
    let timedOut = false;
    const arm = (ms: number) => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        timedOut = true;
        upstream.abort();
      }, ms);
    };
    arm(bounds.firstTokenTimeoutMs);
    try {
      const chunks = await this.client.chat.completions.create(
        { model: this.config.model, messages, stream: true },
        { signal: upstream.signal },
      );
      for await (const chunk of chunks) {
        arm(bounds.interTokenTimeoutMs);
        const choice = chunk.choices[0];
        if (!choice) continue;
        const content = choice.delta?.content ?? "";
        if (content === "" && !choice.finish_reason) continue;
        yield { content, finishReason: choice.finish_reason ?? null };
      }
      // The client ends an aborted stream quietly; a time-out must still fail it.
      if (timedOut && !signal.aborted) throw new TimedOut();
    } catch (error) {
      if (signal.aborted) return;
      throw this.failure(timedOut ? new TimedOut() : error);
    } finally {
      clearTimeout(timer);
      signal.removeEventListener("abort", abort);
      upstream.abort();
    }
  }

  async complete(messages: ChatMessage[], signal: AbortSignal, bounds: StreamBounds): Promise<string> {
    let text = "";
    for await (const delta of this.stream(messages, signal, bounds)) text += delta.content;
    if (signal.aborted) throw unavailable("A requisição foi cancelada.");
    if (text.trim() === "") {
      this.operatorLog("language model answered nothing");
      throw unavailable("O modelo de linguagem não respondeu.");
    }
    return text;
  }
}
