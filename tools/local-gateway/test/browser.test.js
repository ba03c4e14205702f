import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { chromium } from "playwright-core";
import { CREDENTIAL, startGateway } from "./helpers.js";

// What a person and the app's pages see in a real browser: the payment page's
// button, and CORS and the speech socket's subprotocol as Chromium enforces
// them. Debian's chromium, as everywhere in our tests.
const { gateway, request, signIn } = await startGateway();
let browser;

before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.VELORO_CHROMIUM ?? "/usr/bin/chromium",
    // The page below is served by the browser itself, so Chromium cannot tell
    // it is on this machine and would hold it to the rules for public sites.
    args: ["--no-sandbox", "--disable-features=LocalNetworkAccessChecks"],
  });
});
after(async () => {
  await browser?.close();
  await gateway.close();
});

describe("in a real browser", { timeout: 30000 }, () => {
  it("credits the account when the payment page's button is pressed", async () => {
    const token = await signIn();
    const { json } = await request("/v1/checkout", { method: "POST", body: { sku: "creditos-2990" }, token });
    const page = await browser.newPage();
    await page.goto(json.url);
    await page.getByRole("button", { name: "Pagar R$ 29,90" }).click();
    await page.locator("#aprovado").waitFor();
    assert.equal((await request("/v1/credits", { token })).json.saldoAtual, 120);
    await page.close();
  });

  it("lets a page of the development server call the gateway and open the speech socket", async () => {
    const page = await browser.newPage();
    await page.route("http://localhost:1420/**", (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html>" }));
    await page.goto("http://localhost:1420/index.html");
    const seen = await page.evaluate(
      async ({ baseUrl, sttUrl, credential }) => {
        const json = { "Content-Type": "application/json" };
        const auth = await fetch(`${baseUrl}/auth/token`, {
          method: "POST",
          headers: json,
          body: JSON.stringify({ credencialSessao: credential, deviceId: "navegador" }),
        }).then((r) => r.json());
        const headers = { ...json, Authorization: `Bearer ${auth.accessToken}` };
        const credits = await fetch(`${baseUrl}/credits`, { headers }).then((r) => r.json());
        const refused = await fetch(`${baseUrl}/credits`, { headers: { ...json, Authorization: "Bearer outro" } });
        const stt = await fetch(`${baseUrl}/stt/token`, { method: "POST", headers, body: "{}" }).then((r) => r.json());
        const query = "model=nova-3&language=pt&encoding=linear16&sample_rate=16000";
        const socket = new WebSocket(`${sttUrl}?${query}`, ["bearer", stt.token]);
        const opened = await new Promise((resolve) => {
          socket.onopen = () => resolve(socket.protocol);
          socket.onerror = () => resolve("falhou");
        });
        socket.close(1000, "sessao_encerrada");
        return { saldo: credits.saldoAtual, refused: refused.status, codigo: (await refused.json()).codigo, opened };
      },
      { baseUrl: gateway.baseUrl, sttUrl: gateway.sttUrl, credential: CREDENTIAL },
    );
    assert.deepEqual(seen, { saldo: 20, refused: 401, codigo: "nao_autenticado", opened: "bearer" });
    await page.close();
  });
});
