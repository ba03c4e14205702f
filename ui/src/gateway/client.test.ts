import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { settings } from "../config/settings";
import { GatewayClient, type FetchImpl } from "./client";
import { FakeClock } from "../stt/testClock";
import { AuthError, GatewayTimeoutError, NoCreditsError, UnexpectedGatewayError } from "./errors";
import { recordingFetch, startTestGateway, type Testbed } from "./testGateway";
import { withTimeLimit } from "./timeLimit";
import type { ChatChunk } from "./types";

let gateway: Testbed;
let clock = Date.now();

beforeAll(async () => {
  gateway = await startTestGateway({ now: () => clock, trialSeconds: 60, initialCredits: 5 });
});
afterAll(() => gateway.close());

async function signedIn(deviceId: string, fetchImpl?: FetchImpl): Promise<GatewayClient> {
  const client = new GatewayClient({ baseUrl: gateway.baseUrl, fetch: fetchImpl });
  await client.authToken(settings.sessionCredential, deviceId);
  return client;
}

describe("GatewayClient against our gateway", () => {
  it("exchanges the credential, then sends the token on every later call", async () => {
    const { fetch, sent } = recordingFetch();
    const client = await signedIn("dev-headers", fetch);
    await client.credits();
    await client.sttToken();
    expect(sent[0].headers).toEqual({ "Content-Type": "application/json" });
    expect(sent[0].body).toEqual({ credencialSessao: settings.sessionCredential, deviceId: "dev-headers" });
    for (const later of sent.slice(1)) {
      expect(later.headers).toEqual({ "Content-Type": "application/json", Authorization: expect.stringMatching(/^Bearer \S+$/) });
    }
    expect(sent[1].method).toBe("GET");
    expect(sent[2].body).toEqual({});
  });

  it("builds the same URLs from a base URL with trailing slashes", async () => {
    const { fetch, sent } = recordingFetch();
    const client = new GatewayClient({ baseUrl: `${gateway.baseUrl}///`, fetch });
    await client.authToken(settings.sessionCredential, "dev-slashes");
    await client.credits();
    expect(sent.map((r) => r.url)).toEqual([`${gateway.baseUrl}/auth/token`, `${gateway.baseUrl}/credits`]);
  });

  it("sends no Authorization without a token, and the gateway answers AuthError", async () => {
    const { fetch, sent } = recordingFetch();
    const client = new GatewayClient({ baseUrl: gateway.baseUrl, fetch });
    const error = await client.credits().catch((e: unknown) => e);
    expect(sent[0].headers).toEqual({ "Content-Type": "application/json" });
    expect(error).toBeInstanceOf(AuthError);
    expect(error).toMatchObject({ codigo: "nao_autenticado", correlationId: expect.any(String) });
  });

  it("reads credits with the trial, and meters speech-to-text until the heartbeat cuts", async () => {
    const client = await signedIn("dev-stt");
    expect(await client.credits()).toMatchObject({
      saldoAtual: 5,
      trialStt: { estado: "disponivel", segundosRestantes: 60, segundosTotais: 60 },
    });
    const stt = await client.sttToken();
    expect(stt.sttToken).toBe(stt.token);
    expect(stt).toMatchObject({ sessionId: expect.any(String), heartbeatSec: 15 });

    clock += 30_000;
    expect(await client.sttSessionHeartbeat(stt.sessionId!)).toEqual({
      status: "ok",
      secondsConsumed: 30,
      trialSttSegundosRestantes: 30,
      saldoAtual: 5,
    });
    clock += 60_000 * 10;
    expect(await client.sttSessionHeartbeat(stt.sessionId!)).toEqual({ status: "cortada", motivo: "trial_esgotado" });
    expect(await client.sttSessionHeartbeat(stt.sessionId!)).toEqual({ status: "cortada", motivo: "sessao_encerrada" });
    await expect(client.sttSessionEnd(stt.sessionId!)).resolves.toBeUndefined();
    await expect(client.sttToken()).rejects.toBeInstanceOf(NoCreditsError);
  });

  it("credits the account when the payment provider's page is paid", async () => {
    const { fetch, sent } = recordingFetch();
    const client = await signedIn("dev-checkout", fetch);
    const { url } = await client.criarCheckout("creditos-2990");
    expect(sent.at(-1)?.body).toEqual({ sku: "creditos-2990" });
    const page = await (await fetch(url, { method: "GET" })).text();
    // Prices are formatted as the provider's pages do, with a no-break space.
    expect(page.replace(/\u00a0/g, " ")).toContain("Pagar R$ 29,90");
    await gateway.payCheckout(url);
    expect((await client.credits()).saldoAtual).toBe(105);
  });

  it("lists the assistants and runs a paid action, debiting its cost", async () => {
    const client = await signedIn("dev-agent");
    const catalogue = await client.listAssistants();
    expect(catalogue.assistants.map((a) => a.id)).toEqual(expect.arrayContaining(["reuniao", "assistente"]));
    expect(catalogue.niveis.map((n) => n.id)).toEqual(["economico", "avancado", "maximo"]);
    const reuniao = catalogue.assistants.find((a) => a.id === "reuniao")!;
    const resumir = reuniao.acoes.find((a) => a.id === "resumir")!;
    const result = await client.runAgentAction("reuniao", "resumir", { input: "eles: fechamos o prazo", nivel: "avancado" });
    expect(result.conteudo).toContain("fechamos o prazo");
    expect(result.uso?.creditosDebitados).toBe(resumir.custoPorNivel?.avancado);
    expect((await client.credits()).saldoAtual).toBe(5 - resumir.custoPorNivel!.avancado);
  });

  it("percent-encodes assistant and action ids in the path", async () => {
    const { fetch, sent } = recordingFetch();
    const client = await signedIn("dev-encode", fetch);
    await expect(client.runAgentAction("a b/c", "x?y", { input: "", nivel: "economico" })).rejects.toMatchObject({
      status: 404,
    });
    expect(sent.at(-1)?.url).toBe(`${gateway.baseUrl}/assistants/a%20b%2Fc/acoes/x%3Fy`);
  });

  it("streams a chat completion chunk by chunk until the finish reason", async () => {
    const { fetch, sent } = recordingFetch();
    const client = await signedIn("dev-chat", fetch);
    const chunks: ChatChunk[] = [];
    for await (const chunk of client.chatStream({
      messages: [{ role: "user", content: "Qual é o próximo passo? 🎯" }],
      contexto: "assistente_customizado",
    })) {
      chunks.push(chunk);
    }
    expect(sent.at(-1)?.body).toMatchObject({ stream: true, contexto: "assistente_customizado" });
    expect(chunks.length).toBeGreaterThan(2);
    expect(chunks.at(-1)?.finishReason).toBe("stop");
    expect(chunks.slice(0, -1).every((c) => c.finishReason === null)).toBe(true);
    expect(chunks.map((c) => c.delta.content ?? "").join("")).toContain("“Qual é o próximo passo? 🎯”");
  });

  it("raises the mapped error before any chunk when the chat request fails", async () => {
    const client = await signedIn("dev-chat-bad");
    const stream = client.chatStream({ messages: [], contexto: "resposta_ao_vivo" });
    await expect(stream.next()).rejects.toMatchObject({ status: 400, codigo: "erro_inesperado" });
  });
});

// Statuses our gateway has no reason to produce are played by a fetch
// that answers with a fixed response.
function answering(response: () => Response): GatewayClient {
  return new GatewayClient({ baseUrl: "https://gateway.test/v1", accessToken: "t", fetch: async () => response() });
}

describe("a gateway that does not answer", () => {
  it("gives a speech call up when its signal aborts, with the abort's reason", async () => {
    const client = await signedIn("dev-hung");
    gateway.faults.add({ path: "/v1/stt/token", hang: true });
    const held = new Promise((resolve) => gateway.faults.events.once("held", resolve));
    const abort = new AbortController();
    const call = client.sttToken({ signal: abort.signal });
    await held;
    const timeout = new GatewayTimeoutError(15_000);
    abort.abort(timeout);
    await expect(call).rejects.toBe(timeout);
    await expect(client.sttToken()).resolves.toMatchObject({ sessionId: expect.any(String) });
  });

  it.each([
    ["answers in time", (_signal: AbortSignal) => Promise.resolve("ok"), "ok"],
    ["ignores its signal", (_signal: AbortSignal) => new Promise<string>(() => {}), null],
    [
      "gives up on its signal",
      (signal: AbortSignal) => new Promise<string>((_resolve, reject) => signal.addEventListener("abort", () => reject(signal.reason))),
      null,
    ],
  ])("withTimeLimit: a call that %s", async (_name, call, outcome) => {
    const clock = new FakeClock();
    const limited = withTimeLimit(10_000, clock, call).catch((e: unknown) => e);
    clock.advance(9_999);
    clock.advance(1);
    const result = await limited;
    if (outcome !== null) expect(result).toBe(outcome);
    else expect(result).toMatchObject({ name: "GatewayTimeoutError", timeoutMs: 10_000, message: "O gateway não respondeu em 10 s." });
    expect(clock.pending()).toBe(0);
  });
});

describe("GatewayClient status rules", () => {
  const body = (status: number, value: unknown) => () => new Response(JSON.stringify(value), { status });

  it.each([
    ["402 trial_esgotado", body(402, { motivo: "trial_esgotado" }), "trial_esgotado"],
    ["402 with another reason", body(402, { motivo: "outro" }), "creditos_insuficientes"],
    ["402 that is not JSON", () => new Response("<html>", { status: 402 }), "creditos_insuficientes"],
    ["410", body(410, { motivo: "trial_esgotado" }), "sessao_encerrada"],
  ])("a heartbeat answering %s is a cut", async (_case, response, motivo) => {
    expect(await answering(response).sttSessionHeartbeat("s1")).toEqual({ status: "cortada", motivo });
  });

  it("a heartbeat answering 500 raises, and absent fields read as null", async () => {
    await expect(answering(body(500, {})).sttSessionHeartbeat("s1")).rejects.toBeInstanceOf(UnexpectedGatewayError);
    expect(await answering(body(200, { secondsConsumed: 4 })).sttSessionHeartbeat("s1")).toEqual({
      status: "ok",
      secondsConsumed: 4,
      trialSttSegundosRestantes: null,
      saldoAtual: null,
    });
  });

  it.each([402, 410])("ending a session that answers %i succeeds silently", async (status) => {
    await expect(answering(body(status, {})).sttSessionEnd("s1")).resolves.toBeUndefined();
  });

  it("ending a session that answers 500 raises", async () => {
    await expect(answering(body(500, {})).sttSessionEnd("s1")).rejects.toMatchObject({ status: 500 });
  });

  it("a streaming success without a body raises UnexpectedGatewayError with that status", async () => {
    const stream = answering(() => new Response(null, { status: 200 })).chatStream({ messages: [], contexto: "resposta_ao_vivo" });
    await expect(stream.next()).rejects.toMatchObject({ name: "UnexpectedGatewayError", status: 200 });
  });

  it("a success whose body is not JSON passes the parse error on unmapped", async () => {
    await expect(answering(() => new Response("ok", { status: 200 })).credits()).rejects.toBeInstanceOf(SyntaxError);
  });
});
