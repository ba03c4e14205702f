import type { GatewayConfig } from "./config.ts";
import type { GroupBus } from "./bus.ts";
import type { Logger } from "./log.ts";
import type { GatewayMetrics } from "./metrics.ts";
import type { LanguageModel } from "./providers/llm.ts";
import type { PaymentProvider } from "./providers/payment.ts";
import type { SpeechProvider } from "./providers/speech.ts";
import type { RateLimiter } from "./rateLimit.ts";
import type { Repository } from "./repository.ts";

// What a route handler can reach. A provider that is not configured is
// absent, and its routes answer 503.
export interface App {
  config: GatewayConfig;
  repository: Repository;
  bus: GroupBus;
  metrics: GatewayMetrics;
  log: Logger;
  limiter: RateLimiter;
  speech?: SpeechProvider;
  llm?: LanguageModel;
  payment?: PaymentProvider;
}
