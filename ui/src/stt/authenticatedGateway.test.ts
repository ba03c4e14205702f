// The page's speech calls with its access token: one that expires in the
// middle of a stream, and one a restarted gateway no longer knows.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ACCESS_TOKEN_EXPIRY_KEY, ensureAccessToken, readCachedAccessToken } from "../gateway/auth";
import { GatewayClient, type FetchImpl } from "../gateway/client";
import { AuthError } from "../gateway/errors";
import { recordingFetch, startTestGateway, type Testbed } from "../gateway/testGateway";
import { authenticatedSttGateway } from "./authenticatedGateway";
import { CloudSttEngine } from "./cloudEngine";
import { browserWebSocket } from "./sttSocket";
import { FakeClock } from "./testClock";

let gateway: Testbed;
// The gateway's time: tokens expire on it while the page's clock stands.
let gatewayTime = Date.now();

beforeAll(async () => {
  gateway = await startTestGateway({ now: () => gatewayTime, heartbeatSec: 5, trialSeconds: 1_000_000 });
});
afterAll(() => gateway.close());
beforeEach(() => localStorage.clear());

function signedInPage() {
  const recorder = recordingFetch();
  const client = new GatewayClient({ baseUrl: gateway.baseUrl, fetch: recorder.fetch });
  const clock = new FakeClock();
  const engine = new CloudSttEngine({
    source: "system",
    gateway: authenticatedSttGateway(client),
    createWebSocket: browserWebSocket,
    deepgramUrl: gateway.sttUrl,
    timers: clock,
  });
  const paths = () => recorder.sent.map((r) => new URL(r.url).pathname.replace(/sessions\/[^/]+/, "sessions/:id"));
  return { engine, clock, sent: recorder.sent, paths };
}

const session = async (id: string) => (await gateway.session(id))!;

describe("an access token that expires in the middle of a stream", () => {
  it.each([
    ["the gateway refuses it", () => (gatewayTime += 3600_000)],
    ["the page sees it about to expire", () => localStorage.setItem(ACCESS_TOKEN_EXPIRY_KEY, new Date(Date.now() + 10_000).toISOString())],
  ])("keeps the round billed and ends it when %s", async (_name, expire) => {
    const { engine, clock, sent, paths } = signedInPage();
    await engine.start();
    const connection = gateway.speech.connections.at(-1)!;
    const signedInWith = readCachedAccessToken()!.accessToken;

    expire();
    const before = sent.length;
    gatewayTime += 5000;
    clock.advance(5000);
    await expect.poll(async () => (await session(gateway.sessionIdOf(connection)!)).secondsConsumed).toBeGreaterThan(0);
    expect(paths().slice(before)).toContain("/v1/auth/token");
    expect(paths().at(-1)).toBe("/v1/stt/sessions/:id/heartbeat");
    expect(sent.at(-1)!.headers.Authorization).not.toBe(`Bearer ${signedInWith}`);

    expire();
    await engine.stop();
    await expect.poll(async () => (await session(gateway.sessionIdOf(connection)!)).ended).toBe(true);
  });
});

describe("a gateway restarted without its tokens", () => {
  it("signs in again once and starts the stream", async () => {
    const { engine, paths } = signedInPage();
    await ensureAccessToken(new GatewayClient({ baseUrl: gateway.baseUrl }));
    const before = readCachedAccessToken()!.accessToken;
    // What a restart without a token file does to every token it issued.
    await gateway.revokeAccessTokens();
    await engine.start();
    expect(readCachedAccessToken()!.accessToken).not.toBe(before);
    expect(paths()).toEqual(["/v1/stt/token", "/v1/auth/token", "/v1/stt/token"]);
    await engine.stop();
  });

  it("asks once more after a refusal, not for ever, exchanging through the page's own guard", async () => {
    let tokenCalls = 0;
    const refusing: FetchImpl = async (url, init) => {
      if (new URL(url).pathname.endsWith("/stt/token")) {
        tokenCalls += 1;
        return new Response(JSON.stringify({ codigo: "nao_autenticado", mensagem: "Token recusado." }), { status: 401 });
      }
      return fetch(url, init);
    };
    const client = new GatewayClient({ baseUrl: gateway.baseUrl, fetch: refusing });
    const exchanges: boolean[] = [];
    const speech = authenticatedSttGateway(client, (options) => {
      exchanges.push(options.forceRefresh === true);
      return ensureAccessToken(client, options);
    });
    await expect(speech.sttToken()).rejects.toBeInstanceOf(AuthError);
    expect(tokenCalls).toBe(2);
    expect(exchanges).toEqual([false, true]);
  });
});
