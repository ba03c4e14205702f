import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { GatewayClient } from "../gateway";
import { recordingFetch, startTestGateway, type Testbed } from "../gateway/testGateway";
import { createConnection } from "./connection";
import { createOverlayStore, overlayState } from "./store";

let gateway: Testbed;

beforeAll(async () => {
  gateway = await startTestGateway();
});

afterAll(() => gateway.close());

beforeEach(() => localStorage.clear());

function connect(fetchImpl = recordingFetch()) {
  const store = createOverlayStore({ viewportW: 1920, viewportH: 1080, storage: localStorage });
  const client = new GatewayClient({ baseUrl: gateway.baseUrl, fetch: fetchImpl.fetch });
  const onCredits = vi.fn();
  return { store, connection: createConnection(store, client, onCredits), sent: fetchImpl.sent, onCredits };
}

describe("the overlay's connection to the gateway", () => {
  it("shares one token request between concurrent callers, and the dot follows it", async () => {
    const { store, connection, sent } = connect();
    const both = Promise.all([connection.ensureAuthenticated(), connection.ensureAuthenticated()]);
    expect(overlayState(store).connection).toBe("connecting");
    const [a, b] = await both;
    expect(a).toBe(b);
    expect(sent.filter((r) => r.url.endsWith("/auth/token"))).toHaveLength(1);
    expect(overlayState(store).connection).toBe("connected");
  });

  it("labels the pill with the trial's whole minutes, or the balance once the trial is gone", async () => {
    const { store, connection, onCredits } = connect();
    await connection.refreshCredits();
    expect(overlayState(store).creditsLabel).toBe("teste grátis: 15 min");
    expect(onCredits).toHaveBeenCalledWith(expect.objectContaining({ saldoAtual: 20 }));
    for (const account of await gateway.accounts()) await gateway.useUpTrial(account.deviceId);
    await connection.refreshCredits();
    expect(overlayState(store).creditsLabel).toBe("créditos 20");
  });

  it("shows no balance and a red dot when the gateway cannot be reached", async () => {
    const store = createOverlayStore({ viewportW: 1920, viewportH: 1080, storage: localStorage });
    const client = new GatewayClient({ baseUrl: "http://127.0.0.1:9/v1" });
    const connection = createConnection(store, client, () => {});
    await connection.refreshCredits();
    expect(overlayState(store)).toMatchObject({ creditsLabel: "créditos —", connection: "disconnected" });
  });
});
