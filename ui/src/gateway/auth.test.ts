import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  ACCESS_TOKEN_EXPIRY_KEY,
  ACCESS_TOKEN_KEY,
  clearAccessToken,
  DEVICE_ID_KEY,
  ensureAccessToken,
  getOrCreateDeviceId,
  readCachedAccessToken,
  SESSION_CREDENTIAL,
  storeAccessToken,
} from "./auth";
import { GatewayClient } from "./client";
import { AuthError } from "./errors";
import { recordingFetch, startTestGateway, type Testbed } from "./testGateway";

let gateway: Testbed;

beforeAll(async () => {
  gateway = await startTestGateway();
});
afterAll(() => gateway.close());
beforeEach(() => localStorage.clear());

const inSeconds = (s: number) => new Date(Date.now() + s * 1000).toISOString();

// The credential is a build setting; a build with another one is refused.
const wrongCredential: typeof fetch = (url, init) =>
  fetch(url, { ...init, body: JSON.stringify({ credencialSessao: "outra-credencial", deviceId: "d" }) });

function client() {
  const recorder = recordingFetch();
  return { client: new GatewayClient({ baseUrl: gateway.baseUrl, fetch: recorder.fetch }), sent: recorder.sent };
}

describe("ensureAccessToken", () => {
  it("uses a stored token with more than 30 s left without a request, and sets it on the client", async () => {
    storeAccessToken({ accessToken: "guardado", expiraEm: inSeconds(31) });
    const { client: gatewayClient, sent } = client();
    await expect(ensureAccessToken(gatewayClient)).resolves.toBe("guardado");
    expect(sent).toEqual([]);
    await gatewayClient.credits().catch(() => {});
    expect(sent[0].headers.Authorization).toBe("Bearer guardado");
  });

  it.each([
    ["exactly 30 s left", inSeconds(30)],
    ["already expired", inSeconds(-5)],
    ["an expiry that is not a date", "amanhã"],
    ["an empty expiry", ""],
  ])("exchanges again for a stored token with %s", async (_case, expiraEm) => {
    storeAccessToken({ accessToken: "velho", expiraEm });
    const { client: gatewayClient, sent } = client();
    const token = await ensureAccessToken(gatewayClient);
    expect(token).not.toBe("velho");
    expect(sent).toHaveLength(1);
    expect(readCachedAccessToken()?.accessToken).toBe(token);
  });

  it("exchanges with forceRefresh even while a valid token is stored", async () => {
    storeAccessToken({ accessToken: "valido", expiraEm: inSeconds(3600) });
    const { client: gatewayClient, sent } = client();
    await expect(ensureAccessToken(gatewayClient, { forceRefresh: true })).resolves.not.toBe("valido");
    expect(sent).toHaveLength(1);
  });

  it("creates the device id before the first exchange and keeps it afterwards", async () => {
    const { client: gatewayClient, sent } = client();
    await ensureAccessToken(gatewayClient);
    const deviceId = localStorage.getItem(DEVICE_ID_KEY);
    expect(deviceId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(sent[0].body).toEqual({ credencialSessao: SESSION_CREDENTIAL, deviceId });
    await ensureAccessToken(gatewayClient, { forceRefresh: true });
    expect(sent[1].body).toEqual({ credencialSessao: SESSION_CREDENTIAL, deviceId });
    expect(await gateway.account(deviceId!)).toBeDefined();
  });

  it("serves a token stored by another window without a new exchange", async () => {
    const login = client();
    const token = await ensureAccessToken(login.client);
    const overlay = client();
    await expect(ensureAccessToken(overlay.client)).resolves.toBe(token);
    expect(overlay.sent).toEqual([]);
    await expect(overlay.client.credits()).resolves.toMatchObject({ saldoAtual: expect.any(Number) });
  });

  it.each([
    ["a network error", () => new GatewayClient({ baseUrl: "http://127.0.0.1:9/v1" }), TypeError],
    ["an AuthError", () => new GatewayClient({ baseUrl: gateway.baseUrl, fetch: wrongCredential }), AuthError],
  ])("clears the token pair and passes on %s, keeping the device id", async (_case, make, kind) => {
    storeAccessToken({ accessToken: "velho", expiraEm: inSeconds(10) });
    const deviceId = getOrCreateDeviceId();
    await expect(ensureAccessToken(make())).rejects.toBeInstanceOf(kind);
    expect(localStorage.getItem(ACCESS_TOKEN_KEY)).toBeNull();
    expect(localStorage.getItem(ACCESS_TOKEN_EXPIRY_KEY)).toBeNull();
    expect(localStorage.getItem(DEVICE_ID_KEY)).toBe(deviceId);
  });
});

describe("the token pair in storage", () => {
  it("is read only when both keys hold values, and cleared without touching the device id", () => {
    const deviceId = getOrCreateDeviceId();
    expect(getOrCreateDeviceId()).toBe(deviceId);
    storeAccessToken({ accessToken: "t", expiraEm: inSeconds(600) });
    expect(readCachedAccessToken()).toEqual({ accessToken: "t", expiraEm: localStorage.getItem(ACCESS_TOKEN_EXPIRY_KEY) });
    localStorage.setItem(ACCESS_TOKEN_KEY, "");
    expect(readCachedAccessToken()).toBeNull();
    expect(localStorage.getItem(ACCESS_TOKEN_EXPIRY_KEY)).not.toBeNull();
    clearAccessToken();
    expect(localStorage.getItem(ACCESS_TOKEN_EXPIRY_KEY)).toBeNull();
    expect(localStorage.getItem(DEVICE_ID_KEY)).toBe(deviceId);
  });

  it("replaces an empty stored device id", () => {
    localStorage.setItem(DEVICE_ID_KEY, "");
    expect(getOrCreateDeviceId()).not.toBe("");
    expect(localStorage.getItem(DEVICE_ID_KEY)).toBe(getOrCreateDeviceId());
  });
});
