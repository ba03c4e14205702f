import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { GatewayClient } from "../gateway";
import { startTestGateway, type Testbed } from "../gateway/testGateway";
import type { VeloroShell } from "../shell";
import { createConnection } from "./connection";
import type { OverlayGate } from "./overlayGate";
import { startOverlay } from "./startup";
import { createOverlayStore, overlayState } from "./store";

// The overlay's start-up against our gateway, with a stand-in for
// the host that says whether the user has signed in and plays its event.
let gateway: Testbed;

beforeAll(async () => {
  gateway = await startTestGateway();
});
afterAll(() => gateway.close());

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete window.__veloroShell;
});

function installHost(signedIn: boolean) {
  const handlers = new Map<string, (payload: unknown) => void>();
  const answers: Record<string, unknown> = { get_stealth_state: "excluded", is_logged_in: signedIn };
  const noop = async () => {};
  window.__veloroShell = {
    invoke: async (command: string) => answers[command] ?? null,
    listen: async (event: string, handler: (payload: unknown) => void) => {
      handlers.set(event, handler);
      return () => void handlers.delete(event);
    },
    window: { label: "overlay", show: noop, hide: noop, minimize: noop, close: noop },
    registerShortcut: noop,
  } satisfies VeloroShell;
  return { emit: (event: string) => handlers.get(event)?.(null) };
}

// The gate's own behaviour has tests of its own; here only the sign-in counts.
function gateStandIn(): OverlayGate {
  const gate = {
    signedIn: false,
    applyStealthState: () => {},
    acknowledge: () => {},
    setSignedIn: () => void (gate.signedIn = true),
    maybeShowOverlay: async () => {},
  };
  return gate as unknown as OverlayGate;
}

describe("the overlay's start-up", () => {
  // On a fresh installation every window runs in a web process of its own:
  // an exchange from the overlay while the sign-in registers the device could
  // register a second device id.
  it.each([
    ["already signed in", true],
    ["still signing in", false],
  ])("asks the gateway for a token and the credits only once the user has signed in (%s)", async (_case, signedIn) => {
    const host = installHost(signedIn);
    const store = createOverlayStore();
    const connection = createConnection(store, new GatewayClient({ baseUrl: gateway.baseUrl }), () => {});
    const issuedBefore = await gateway.accessTokenCount();
    const credits = () => overlayState(store).creditsLabel;

    await startOverlay(gateStandIn(), connection);
    if (!signedIn) {
      expect([(await gateway.accessTokenCount()) - issuedBefore, localStorage.getItem("veloro.deviceId"), credits()]).toEqual([0, null, null]);
      host.emit("login://complete");
    }
    await vi.waitFor(() => expect(credits()).toBe("teste grátis: 15 min"));
    expect((await gateway.accessTokenCount()) - issuedBefore).toBe(1);
  });
});
