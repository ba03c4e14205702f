import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { NoCreditsError } from "../gateway/errors";
import { startTestGateway, type Testbed } from "../gateway/testGateway";
import { results, utteranceEnd } from "../../../tools/testbed/src/index.js";
import { CloudSttEngine, type CloudSttEngineOptions } from "./cloudEngine";
import { SttConnectionError, SttStartCancelledError, SttTokenError } from "./errors";
import { buildListenUrl } from "./providerMessages";
import { browserWebSocket, type CreateSttSocket } from "./sttSocket";
import { FakeClock } from "./testClock";
import { eventLog, recordingGateway, signedInClient } from "./testSpeech";

let gateway: Testbed;
// The gateway meters on a time of its own, so a test can bill a minute
// without the engine's timers running for one.
let gatewayTime = Date.now();

beforeAll(async () => {
  gateway = await startTestGateway({ now: () => gatewayTime, heartbeatSec: 5, trialSeconds: 60, initialCredits: 0 });
});
afterAll(() => gateway.close());

async function engineFor(options: Partial<CloudSttEngineOptions> = {}) {
  const recorder = recordingGateway(await signedInClient(gateway));
  const timers = new FakeClock();
  const log = eventLog();
  const engine = new CloudSttEngine({
    source: "system",
    gateway: recorder,
    createWebSocket: browserWebSocket,
    deepgramUrl: gateway.sttUrl,
    timers,
    ...options,
  });
  engine.onTranscript(log.listener);
  return { engine, recorder, timers, log };
}

const sessionEnded = async (id: string) => (await gateway.session(id))?.ended;

describe("the provider URL", () => {
  it.each([
    ["midia", "500"],
    ["voz", "300"],
    ["anything else", "300"],
  ])("profile %s waits %s ms for the end of a phrase", (perfil, endpointing) => {
    expect(buildListenUrl("wss://stt.example/v1/listen", "pt-BR", 16000, perfil)).toBe(
      "wss://stt.example/v1/listen?model=nova-3&language=pt-BR&encoding=linear16&sample_rate=16000&interim_results=true" +
        `&smart_format=true&endpointing=${endpointing}&no_delay=true&utterance_end_ms=1000`,
    );
  });
});

describe("CloudSttEngine against the speech stand-in", () => {
  it("opens with the bearer subprotocol, reads profile and language when it opens, sends what was said while it opened, and nothing before its start, after its stop or empty", async () => {
    let language = "en-US";
    const { engine, recorder } = await engineFor({ source: "mic", language: () => language, perfil: () => "midia" });
    engine.pushAudio({ samples: Int16Array.of(9), sampleRateHz: 16000 });
    const starting = engine.start();
    // Said while the token and the handshake are still on their way.
    engine.pushAudio({ samples: Int16Array.of(5, 6), sampleRateHz: 16000 });
    language = "pt-BR";
    const connection = await gateway.speech.nextConnection();
    await starting;
    expect(connection.protocols).toEqual(["bearer", expect.stringMatching(/^eyJ/)]);
    expect(connection.query).toMatchObject({ language: "pt-BR", endpointing: "500", sample_rate: "16000" });
    const block = Int16Array.of(1, -2, 32767, -32768);
    // The provider would take an empty message for the end of the audio.
    engine.pushAudio({ samples: new Int16Array(0), sampleRateHz: 16000 });
    engine.pushAudio({ samples: block, sampleRateHz: 16000 });
    await connection.waitForAudio(2);
    expect(Array.from(connection.audio())).toEqual([5, 6, 1, -2, 32767, -32768]);
    await engine.stop();
    engine.pushAudio({ samples: block, sampleRateHz: 16000 });
    // The stop's CloseStream: the provider flushes, sums up and closes.
    expect(await connection.waitForClose()).toEqual({ code: 1000, reason: "" });
    expect(connection.sent.at(-1)).toMatchObject({ type: "Metadata", duration: 6 / 16000 });
    expect(connection.audioMessages).toBe(2);
    expect(connection.textMessages).toEqual([]);
    await Promise.all(recorder.endings);
    expect(await sessionEnded(gateway.sessionIdOf(connection)!)).toBe(true);
  });

  const partial = (transcript: string) => results({ transcript, isFinal: false, start: 1.2, duration: 0.8, confidence: 0.7, languages: ["pt-BR"] });
  const final = (transcript: string) => results({ transcript, isFinal: true, start: 1.2, duration: 1.1, confidence: 0.95 });
  it.each([
    ["a promoted partial drops the provider's identical final", [partial("bom dia"), utteranceEnd(), final("bom dia")], ["bom dia|partial|1200-2000", "bom dia|final|1200-2000"]],
    ["a different final after a promotion is kept", [partial("bom dia"), utteranceEnd(), final("bom dia a todos")], ["bom dia|partial|1200-2000", "bom dia|final|1200-2000", "bom dia a todos|final|1200-2300"]],
    ["two utterance ends promote once", [partial("oi"), utteranceEnd(), utteranceEnd()], ["oi|partial|1200-2000", "oi|final|1200-2000"]],
    ["a blank final does not clear the pending partial", [partial("oi"), final("  "), utteranceEnd()], ["oi|partial|1200-2000", "oi|final|1200-2000"]],
    ["a final clears the pending partial", [partial("oi"), final("olá"), utteranceEnd()], ["oi|partial|1200-2000", "olá|final|1200-2300"]],
    ["text that is not JSON and results without text are skipped", ["não é json", { type: "Metadata" }, final("fim")], []],
  ])("%s", async (_name, messages, expected) => {
    const { engine, log } = await engineFor();
    gateway.speech.useScript([...messages.map((send) => ({ send })), { send: final("fim") }]);
    await engine.start();
    const events = await log.until("fim");
    await engine.stop();
    const seen = events.filter((e) => e.text !== "fim").map((e) => `${e.text}|${e.isFinal ? "final" : "partial"}|${e.startMs}-${e.endMs}`);
    expect(seen).toEqual(expected);
  });

  it("stamps the source and reduces the detected language to pt or en", async () => {
    const { engine, log } = await engineFor({ source: "mic" });
    const withLanguage = (transcript: string, languages: string[]) => ({ send: results({ transcript, languages }) });
    gateway.speech.useScript([withLanguage("um", ["PT-pt"]), withLanguage("dois", ["en"]), withLanguage("três", ["es"]), { send: results({ transcript: "fim" }) }]);
    await engine.start();
    const events = await log.until("fim");
    await engine.stop();
    expect(events.map((e) => [e.source, e.lang])).toEqual([
      ["mic", "pt"],
      ["mic", "en"],
      ["mic", undefined],
      ["mic", undefined],
    ]);
  });

  it("keeps beating while the session is paid for, and applies a cut once, ending nothing more on stop", async () => {
    const { engine, recorder, timers } = await engineFor();
    const cuts: string[] = [];
    engine.onCorte((motivo) => cuts.push(motivo));
    await engine.start();
    const connection = gateway.speech.connections.at(-1)!;
    gatewayTime += 10_000;
    timers.advance(5000);
    expect(await recorder.beats[0]).toMatchObject({ status: "ok" });
    gatewayTime += 60_000;
    timers.advance(5000);
    expect(await recorder.beats[1]).toEqual({ status: "cortada", motivo: "trial_esgotado" });
    // The cut's CloseStream: what was said still comes back, then the provider closes.
    expect(await connection.waitForClose()).toEqual({ code: 1000, reason: "" });
    expect(connection.sent.at(-1)).toMatchObject({ type: "Metadata" });
    expect(cuts).toEqual(["trial_esgotado"]);
    expect(timers.pending()).toBe(0);
    await engine.stop();
    expect(recorder.ended).toEqual([]);
  });

  it("ignores a failed heartbeat", async () => {
    const { engine, recorder, timers } = await engineFor();
    await engine.start();
    const connection = gateway.speech.connections.at(-1)!;
    gateway.faults.add({ path: "/v1/stt/sessions/:id/heartbeat", status: 503 });
    timers.advance(5000);
    await expect(recorder.beats[0]).rejects.toThrow();
    timers.advance(5000);
    await expect(recorder.beats[1]).resolves.toMatchObject({ status: "ok" });
    expect(connection.closed).toBeNull();
    await engine.stop();
  });

  it.each([
    ["no session id", 0, 0, { sessionId: undefined, heartbeatSec: 5 }],
    ["a zero heartbeat period", 0, 1, { heartbeatSec: 0 }],
    ["a session and a period", 1, 1, {}],
  ])("with %s in the token it runs %i heartbeats and ends %i sessions", async (_name, beating, ends, override) => {
    const { engine, recorder, timers } = await engineFor();
    const token = recorder.sttToken;
    recorder.sttToken = async (options) => ({ ...(await token(options)), ...override });
    await engine.start();
    timers.advance(5000);
    expect(recorder.beaten).toHaveLength(beating);
    await engine.stop();
    expect(recorder.ended).toHaveLength(ends);
  });

  it("reports a refused token with the gateway's error as its cause", async () => {
    const { engine, recorder } = await engineFor();
    const client = await signedInClient(gateway);
    await gateway.useUpTrial((await gateway.accounts()).at(-1)!.deviceId);
    recorder.sttToken = () => client.sttToken();
    const failure = await engine.start().catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(SttTokenError);
    expect((failure as SttTokenError).causa).toBeInstanceOf(NoCreditsError);
    expect((failure as Error).message).toMatch(/^Não foi possível obter o token de STT do gateway: /);
  });

  it("reports a socket that never opens, and ends the sessions its tokens opened", async () => {
    const { engine, recorder } = await engineFor({ deepgramUrl: gateway.sttUrl.replace("/v1/listen", "/v1/outro") });
    await expect(engine.start()).rejects.toEqual(new SttConnectionError(undefined));
    await expect(engine.start()).rejects.toThrow("Conexão com o motor de STT em nuvem falhou: erro desconhecido");
    expect(recorder.ended).toHaveLength(2);
  });

  it("reports a socket that cannot even be created as a connection failure, and ends the session its token opened", async () => {
    const { engine, recorder } = await engineFor();
    const token = recorder.sttToken;
    // A space may not travel in a subprotocol: the socket constructor throws.
    recorder.sttToken = async () => ({ ...(await token()), sttToken: "token com espaço" });
    const failure = await engine.start().catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(SttConnectionError);
    expect((failure as Error).message).toMatch(/^Conexão com o motor de STT em nuvem falhou: .*subprotocol/i);
    expect(recorder.ended).toHaveLength(1);
  });

  it.each([
    ["waiting for the token", false],
    ["while the socket is opening", true],
  ])("a stop %s cancels the start and ends the session it opened", async (_name, whileOpening) => {
    let engine: CloudSttEngine | undefined;
    let stopping: Promise<void> | undefined;
    const createWebSocket: CreateSttSocket = (url, protocols) => {
      const socket = browserWebSocket(url, protocols);
      if (whileOpening) stopping = engine?.stop();
      return socket;
    };
    const built = await engineFor({ createWebSocket });
    engine = built.engine;
    const starting = engine.start();
    if (!whileOpening) stopping = engine.stop();
    await expect(starting).rejects.toBeInstanceOf(SttStartCancelledError);
    await stopping;
    // The stop does not wait for the token; its session ends once it comes.
    await expect.poll(() => built.recorder.ended).toHaveLength(1);
    await Promise.all(built.recorder.endings);
    expect(await sessionEnded(built.recorder.ended[0])).toBe(true);
    expect(built.timers.pending()).toBe(0);
  });
});
