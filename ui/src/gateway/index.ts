export { GatewayClient, type FetchImpl, type GatewayClientOptions } from "./client";
export {
  AuthError,
  GatewayError,
  NoCreditsError,
  RateLimitError,
  UnexpectedGatewayError,
  errorFromResponse,
} from "./errors";
export { parseSseStream } from "./sse";
export * from "./types";
