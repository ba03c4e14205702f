import { startLocalGateway } from "../src/server.js";

export const CREDENTIAL = "credencial-de-teste-local";

export async function startGateway(options = {}) {
  const gateway = await startLocalGateway({ port: 0, credential: CREDENTIAL, ...options });
  const request = async (path, { method = "GET", body, token, headers = {} } = {}) => {
    const response = await fetch(`${gateway.origin}${path}`, {
      method,
      headers: {
        ...(body !== undefined ? { "Content-Type": "application/json" } : {}),
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
        ...headers,
      },
      body: body === undefined || typeof body === "string" ? body : JSON.stringify(body),
    });
    const text = await response.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    return { status: response.status, headers: response.headers, text, json };
  };
  const signIn = async (deviceId = `device-${Math.random()}`) => {
    const { json } = await request("/v1/auth/token", { method: "POST", body: { credencialSessao: CREDENTIAL, deviceId } });
    return json.accessToken;
  };
  return { gateway, request, signIn };
}

// A clock for the stand-in's timers that moves only when a test says so.
export function fakeTimers() {
  let now = 0;
  let next = 0;
  const due = new Map();
  return {
    setTimeout(handler, ms) {
      next += 1;
      due.set(next, { at: now + ms, handler });
      return next;
    },
    clearTimeout(handle) {
      due.delete(handle);
    },
    advance(ms) {
      const until = now + ms;
      for (;;) {
        const [id, timer] = [...due].filter(([, t]) => t.at <= until).sort(([, a], [, b]) => a.at - b.at)[0] ?? [];
        if (!timer) break;
        due.delete(id);
        now = timer.at;
        timer.handler();
      }
      now = until;
    },
  };
}
