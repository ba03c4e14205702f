import { SESSION_CREDENTIAL, getOrCreateDeviceId, readCachedAccessToken, storeAccessToken, storedDeviceId } from "../gateway/auth";
import { inShell } from "../shell";
import { GroupsRequestError, groupsRequest, type GroupsEndpoint } from "./request";

export const AUTH_ATTEMPTS = 5;
export const AUTH_WAIT_STEP_MS = 800;

export interface AuthenticateOptions {
  // Skip the stored token: the gateway has just refused it.
  force?: boolean;
  // After failed attempt `attempt` (1 to 5), before its wait.
  onWaiting?: (attempt: number) => void;
}

interface TokenAnswer {
  accessToken?: unknown;
  expiraEm?: unknown;
}

const wait = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));

// In the app the sign-in registers the device (see whenSignedIn); a groups
// window only uses its id, and while its own storage does not show it yet
// the attempt fails like one the gateway did not answer. Outside the app
// the page registers the device itself.
function deviceIdForExchange(): string {
  if (!inShell()) return getOrCreateDeviceId();
  const deviceId = storedDeviceId();
  if (!deviceId) throw new Error("dispositivo ainda não registrado pelo login");
  return deviceId;
}

// The token the other pages left in storage, else up to five exchanges of the
// device's own, waiting 800 ms longer after each failure: a groups window
// opened while the gateway or the sign-in is still starting gets its token
// within about 12 s.
export async function groupsAuthenticate(endpoint: GroupsEndpoint, options: AuthenticateOptions = {}): Promise<string> {
  if (!options.force) {
    const cached = readCachedAccessToken();
    if (cached) return cached.accessToken;
  }
  let lastError: unknown = null;
  for (let attempt = 1; attempt <= AUTH_ATTEMPTS; attempt++) {
    try {
      const answer = await groupsRequest<TokenAnswer>(endpoint, "POST", "/v1/auth/token", {
        body: { credencialSessao: SESSION_CREDENTIAL, deviceId: deviceIdForExchange() },
      });
      if (typeof answer.accessToken !== "string" || answer.accessToken === "") throw new Error("auth falhou (sem token)");
      storeAccessToken({ accessToken: answer.accessToken, expiraEm: String(answer.expiraEm ?? "") });
      return answer.accessToken;
    } catch (error) {
      lastError = error instanceof GroupsRequestError ? new Error(`auth falhou (${error.status})`) : error;
    }
    options.onWaiting?.(attempt);
    await wait(AUTH_WAIT_STEP_MS * attempt);
  }
  throw lastError ?? new Error("auth falhou");
}
