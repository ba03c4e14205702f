import { settings } from "../config/settings";
import type { GatewayClient } from "./client";

// Every page of the app shares one origin and so one local storage: a token
// obtained by one window serves the others until it expires.

export const DEVICE_ID_KEY = "veloro.deviceId";
export const ACCESS_TOKEN_KEY = "veloro.accessToken";
export const ACCESS_TOKEN_EXPIRY_KEY = "veloro.accessTokenExpiraEm";
export const LOGIN_EMAIL_KEY = "veloro.loginEmail";

// A token this close to expiry could lapse on its way to the gateway.
export const TOKEN_VALIDITY_MARGIN_MS = 30_000;

// The anonymous credential agreed with the gateway, the same in every
// installation; it is a build setting so the gateway side can change it.
export const SESSION_CREDENTIAL: string = settings.sessionCredential;

export interface CachedAccessToken {
  accessToken: string;
  expiraEm: string;
}

// Storage failures (quota, storage switched off) are not the user's concern.
function quietly<T>(operation: () => T, fallback: T): T {
  try {
    return operation();
  } catch {
    return fallback;
  }
}

const readKey = (key: string): string | null => quietly(() => localStorage.getItem(key), null);
const writeKey = (key: string, value: string): void => quietly(() => localStorage.setItem(key, value), undefined);
const removeKey = (key: string): void => quietly(() => localStorage.removeItem(key), undefined);

// The device id, if this window's storage holds one yet.
export function storedDeviceId(): string | null {
  return readKey(DEVICE_ID_KEY) || null;
}

export function getOrCreateDeviceId(): string {
  const stored = storedDeviceId();
  if (stored) return stored;
  const created = crypto.randomUUID();
  writeKey(DEVICE_ID_KEY, created);
  return created;
}

// Read from storage on every call, never kept in memory, so a token written
// by another window is picked up at once.
export function readCachedAccessToken(now: number = Date.now()): CachedAccessToken | null {
  const accessToken = readKey(ACCESS_TOKEN_KEY);
  const expiraEm = readKey(ACCESS_TOKEN_EXPIRY_KEY);
  if (!accessToken || !expiraEm) return null;
  const expiresAt = Date.parse(expiraEm);
  if (Number.isNaN(expiresAt) || expiresAt - now <= TOKEN_VALIDITY_MARGIN_MS) return null;
  return { accessToken, expiraEm };
}

export function storeAccessToken(pair: CachedAccessToken): void {
  writeKey(ACCESS_TOKEN_KEY, pair.accessToken);
  writeKey(ACCESS_TOKEN_EXPIRY_KEY, pair.expiraEm);
}

export function clearAccessToken(): void {
  removeKey(ACCESS_TOKEN_KEY);
  removeKey(ACCESS_TOKEN_EXPIRY_KEY);
}

export interface EnsureAccessTokenOptions {
  forceRefresh?: boolean;
  // Limits the exchange, when one is needed.
  signal?: AbortSignal;
}

// No single-flight here: two concurrent calls without a valid token each
// exchange; the overlay guards against that itself.
export async function ensureAccessToken(client: GatewayClient, options: EnsureAccessTokenOptions = {}): Promise<string> {
  if (!options.forceRefresh) {
    const cached = readCachedAccessToken();
    if (cached) {
      client.setAccessToken(cached.accessToken);
      return cached.accessToken;
    }
  }
  const deviceId = getOrCreateDeviceId();
  try {
    const answer = await client.authToken(SESSION_CREDENTIAL, deviceId, { signal: options.signal });
    if (typeof answer.accessToken !== "string" || answer.accessToken === "") {
      throw new Error("o gateway não devolveu um token de acesso");
    }
    // An expiry that is missing or not a date is stored as given: it reads
    // as expired, so the next call exchanges again.
    storeAccessToken({ accessToken: answer.accessToken, expiraEm: String(answer.expiraEm ?? "") });
    return answer.accessToken;
  } catch (error) {
    // A token the gateway may have refused must not be reused next time.
    clearAccessToken();
    throw error;
  }
}
