export { GatewayClient, type CallOptions, type FetchImpl, type GatewayClientOptions } from "./client";
export {
  AuthError,
  GatewayError,
  GatewayTimeoutError,
  NoCreditsError,
  RateLimitError,
  UnexpectedGatewayError,
  errorFromResponse,
} from "./errors";
export { parseSseStream } from "./sse";
export { withTimeLimit, type TimeoutTimers } from "./timeLimit";
export * from "./types";
export {
  ACCESS_TOKEN_EXPIRY_KEY,
  ACCESS_TOKEN_KEY,
  DEVICE_ID_KEY,
  LOGIN_EMAIL_KEY,
  SESSION_CREDENTIAL,
  TOKEN_VALIDITY_MARGIN_MS,
  clearAccessToken,
  ensureAccessToken,
  getOrCreateDeviceId,
  readCachedAccessToken,
  storeAccessToken,
  type CachedAccessToken,
  type EnsureAccessTokenOptions,
} from "./auth";
