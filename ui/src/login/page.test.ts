import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ACCESS_TOKEN_EXPIRY_KEY, ACCESS_TOKEN_KEY, AuthError, GatewayClient, ensureAccessToken, storeAccessToken } from "../gateway";
import { startTestGateway, type Testbed } from "../gateway/testGateway";
import { FAILED_LABEL, SIMULATED_LABEL } from "./bootSequence";
import { loginElements, type LoginElements } from "./elements";
import { startLoginPage } from "./page";
import { gatewayFetch, installFakeShell, loadLoginMarkup, until, type GatewayFetch } from "./testLoginPage";

let gateway: Testbed;
let el: LoginElements;
let net: GatewayFetch;

beforeAll(async () => {
  gateway = await startTestGateway();
});
afterAll(() => gateway.close());

beforeEach(() => {
  localStorage.clear();
  loadLoginMarkup();
  el = loginElements();
  net = gatewayFetch();
  // Only the page's own delays; the gateway's sockets keep real time.
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  // Ends the wordmark loops the tests started.
  window.dispatchEvent(new Event("beforeunload"));
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__veloroShell;
});

const DEAD_GATEWAY = "http://127.0.0.1:9/v1";
const inSeconds = (s: number) => new Date(Date.now() + s * 1000).toISOString();
const start = (baseUrl = gateway.baseUrl) => startLoginPage(new GatewayClient({ baseUrl, fetch: net.fetch }));
const bar = () => ({ width: el.bootFill.style.width, label: el.bootLabel.textContent, retry: !el.bootRetry.hidden });
const paths = () => net.seen.map((r) => `${r.path} ${r.status ?? "-"}`);
const storedPair = () => [localStorage.getItem(ACCESS_TOKEN_KEY), localStorage.getItem(ACCESS_TOKEN_EXPIRY_KEY)];

// The two waits after the gateway's stages.
async function passLocalStages(): Promise<void> {
  await until(() => el.bootFill.style.width === "70%");
  vi.advanceTimersByTime(420);
  await until(() => el.bootFill.style.width === "100%");
  vi.advanceTimersByTime(380);
}

describe("the boot sequence inside the app", () => {
  it("opens on the final step for this device, runs 8, 38, 70 and 100 % and then invokes login_complete once", async () => {
    const { shell } = installFakeShell();
    net.hold = true;
    const booted = start();

    expect([el.stepDone.hidden, el.doneEmail.textContent, el.bootRetry.hidden]).toEqual([false, "este dispositivo", true]);
    const exchange = await net.nextHeld();
    expect([exchange.path, bar()]).toEqual(["/auth/token", { width: "8%", label: "conectando ao gateway…", retry: false }]);
    exchange.release();
    const credits = await net.nextHeld();
    expect([credits.path, bar()]).toEqual(["/credits", { width: "38%", label: "ativando créditos grátis…", retry: false }]);
    credits.release();

    await until(() => el.bootFill.style.width === "70%");
    expect(el.bootLabel.textContent).toBe("carregando modelos locais…");
    expect(el.bootTrack.getAttribute("aria-valuenow")).toBe("70");
    await vi.advanceTimersByTimeAsync(419);
    expect(el.bootFill.style.width).toBe("70%");
    await vi.advanceTimersByTimeAsync(1);
    expect(bar()).toEqual({ width: "100%", label: "pronto", retry: false });
    await vi.advanceTimersByTimeAsync(379);
    expect(shell.invoke).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(shell.invoke).toHaveBeenCalledOnce();
    await booted;
    expect(shell.invoke.mock.calls).toEqual([["login_complete", {}]]);
    expect(console.error).not.toHaveBeenCalled();
  });

  it("uses a still valid stored token without an exchange; the credits call still goes out", async () => {
    const token = await ensureAccessToken(new GatewayClient({ baseUrl: gateway.baseUrl }));
    const { commands } = installFakeShell();
    const booted = start();
    await passLocalStages();
    await booted;
    expect(net.seen).toEqual([{ path: "/credits", authorization: `Bearer ${token}`, status: 200 }]);
    expect(commands).toEqual(["login_complete"]);
  });

  it("exchanges again by itself once when the gateway no longer knows the stored token", async () => {
    storeAccessToken({ accessToken: "lgw_de_antes_do_reinicio", expiraEm: inSeconds(3600) });
    const { commands } = installFakeShell();
    const booted = start();
    await until(() => net.seen.length === 3);
    await passLocalStages();
    await booted;
    expect(paths()).toEqual(["/credits 401", "/auth/token 200", "/credits 200"]);
    expect(commands).toEqual(["login_complete"]);
    expect(bar().retry).toBe(false);
    expect(localStorage.getItem(ACCESS_TOKEN_KEY)).toMatch(/^vgw_/);
    expect(localStorage.getItem(ACCESS_TOKEN_KEY)).not.toBe("lgw_de_antes_do_reinicio");
  });

  it("after a second 401 clears the token pair and offers a retry, which exchanges again and completes", async () => {
    const { commands, completed } = installFakeShell();
    net.refuseCredits = true;
    await start();

    expect(paths()).toEqual(["/auth/token 200", "/credits 401", "/auth/token 200", "/credits 401"]);
    expect(storedPair()).toEqual([null, null]);
    expect(bar()).toEqual({ width: "0%", label: FAILED_LABEL, retry: true });
    expect(console.error).toHaveBeenCalledWith("[veloro] falha no boot do login:", expect.any(AuthError));
    expect(commands).toEqual([]);

    net.refuseCredits = false;
    net.seen.length = 0;
    el.bootRetry.click();
    expect(bar()).toEqual({ width: "8%", label: "conectando ao gateway…", retry: false });
    await passLocalStages();
    await completed;
    expect(paths()).toEqual(["/auth/token 200", "/credits 200"]);
    expect(commands).toEqual(["login_complete"]);
  });

  it.each([
    ["an unreachable gateway", DEAD_GATEWAY, false, TypeError],
    ["a failing login_complete", undefined, true, Error],
  ])("shows the retry after %s, without trying again, keeping the stored token", async (_case, baseUrl, failLoginComplete, kind) => {
    const token = await ensureAccessToken(new GatewayClient({ baseUrl: gateway.baseUrl }));
    const { commands } = installFakeShell(failLoginComplete);
    const booted = start(baseUrl);
    if (failLoginComplete) await passLocalStages();
    await booted;
    expect(bar()).toEqual({ width: "0%", label: FAILED_LABEL, retry: true });
    expect(console.error).toHaveBeenCalledWith("[veloro] falha no boot do login:", expect.any(kind));
    expect(net.seen.filter((r) => r.path === "/credits")).toHaveLength(1);
    expect(commands).toHaveLength(failLoginComplete ? 1 : 0);
    expect(localStorage.getItem(ACCESS_TOKEN_KEY)).toBe(token);
  });
});

describe("outside the app", () => {
  it.each([
    ["after a run", undefined, "[veloro] fora do aplicativo: login_complete não foi enviado"],
    ["after a failure", DEAD_GATEWAY, "[veloro] fora do aplicativo: início simulado apesar da falha:"],
  ])("ends on a full bar and a simulated start %s", async (_case, baseUrl, logLine) => {
    const booted = start(baseUrl);
    if (!baseUrl) await passLocalStages();
    await booted;
    expect(bar()).toEqual({ width: "100%", label: SIMULATED_LABEL, retry: false });
    expect(vi.mocked(console.info).mock.calls[0][0]).toBe(logLine);
    expect(console.error).not.toHaveBeenCalled();
  });
});

describe("the page", () => {
  it.each([
    ["nothing stored", null, "este dispositivo"],
    ["only blanks", "  \t ", "este dispositivo"],
    ["an e-mail with blanks around it", "  ana@empresa.com.br \n", "ana@empresa.com.br"],
    ["text that looks like markup", "<b>eu</b>", "<b>eu</b>"],
  ])("greets %s by the right name", async (_case, stored, shown) => {
    if (stored !== null) localStorage.setItem("veloro.loginEmail", stored);
    const booted = start(DEAD_GATEWAY);
    expect(el.doneEmail.textContent).toBe(shown);
    expect(el.doneEmail.children).toHaveLength(0);
    await booted;
  });

  it("types the wordmark until the page is about to unload", async () => {
    const booted = start(DEAD_GATEWAY);
    await booted;
    await vi.advanceTimersByTimeAsync(320);
    expect(el.typedName.textContent).toBe("Ve");
    window.dispatchEvent(new Event("beforeunload"));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(el.typedName.textContent).toBe("Ve");
  });

  it("minimizes and closes its window inside the app; maximize stays disabled", async () => {
    const { shell } = installFakeShell();
    const booted = start(DEAD_GATEWAY);
    el.winMinimize.click();
    el.winClose.click();
    el.winMaximize.click();
    expect(shell.window.minimize).toHaveBeenCalledOnce();
    expect(shell.window.close).toHaveBeenCalledOnce();
    expect(el.winMaximize.disabled).toBe(true);
    await booted;
  });
});
