import { AuthError, clearAccessToken, ensureAccessToken, type CallOptions, type EnsureAccessTokenOptions, type GatewayClient } from "../gateway";
import type { SttGateway } from "./meteredSession";

// Leaves a usable access token set in the client. A page with a guard of
// its own around the exchange (one exchange for concurrent callers) passes
// it here.
export type EnsureToken = (options: EnsureAccessTokenOptions) => Promise<string>;

// The speech calls as the page makes them: each one first makes sure of an
// access token, so a round outlives the token it began with, and a token
// the gateway refuses (expired early, or forgotten by a restarted gateway)
// is dropped and exchanged once before the call is made again.
export function authenticatedSttGateway(
  client: GatewayClient,
  ensureToken: EnsureToken = (options) => ensureAccessToken(client, options),
): SttGateway {
  const authenticated = async <T>(call: () => Promise<T>, { signal }: CallOptions): Promise<T> => {
    await ensureToken({ signal });
    try {
      return await call();
    } catch (failure) {
      if (!(failure instanceof AuthError)) throw failure;
      clearAccessToken();
      await ensureToken({ forceRefresh: true, signal });
      return call();
    }
  };
  return {
    sttToken: (options = {}) => authenticated(() => client.sttToken(options), options),
    sttSessionHeartbeat: (sessionId, options = {}) => authenticated(() => client.sttSessionHeartbeat(sessionId, options), options),
    sttSessionEnd: (sessionId, options = {}) => authenticated(() => client.sttSessionEnd(sessionId, options), options),
  };
}
