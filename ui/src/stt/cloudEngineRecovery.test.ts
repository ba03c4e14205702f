// How one stream lives through an ordinary meeting: long silences, a stream
// the provider drops, and a gateway that stops answering. Against the local
// gateway over a real websocket and HTTP; the engine's timers and the speech
// stand-in's 10 s idle close share one fake clock.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { results } from "../../../tools/testbed/src/index.js";
import { GatewayTimeoutError } from "../gateway/errors";
import { startTestGateway, type Testbed } from "../gateway/testGateway";
import { CloudSttEngine, type StreamStatus } from "./cloudEngine";
import { GATEWAY_TIME_LIMITS_MS } from "./meteredSession";
import { STABLE_STREAM_MS } from "./reconnectPolicy";
import { SttStartCancelledError, SttTokenError } from "./errors";
import { browserWebSocket, type CreateSttSocket } from "./sttSocket";
import { FakeClock } from "./testClock";
import { eventLog, recorded, recordingGateway, signedInClient } from "./testSpeech";

type Connection = Testbed["speech"]["connections"][number];

const clock = new FakeClock();
let gateway: Testbed;

beforeAll(async () => {
  gateway = await startTestGateway({ now: () => clock.now(), timers: clock, heartbeatSec: 5 });
});
afterAll(() => gateway.close());
let warn: MockInstance<typeof console.warn>;
beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => warn.mockRestore());

const loud = () => Int16Array.from({ length: 1600 }, (_, i) => Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / 16000)));

async function streaming() {
  const recorder = recordingGateway(await signedInClient(gateway));
  const keepAlives = { sent: 0 };
  const createWebSocket: CreateSttSocket = (url, protocols) => {
    const socket = browserWebSocket(url, protocols);
    const send = socket.send;
    socket.send = (data) => {
      if (typeof data === "string") keepAlives.sent += 1;
      send(data);
    };
    return socket;
  };
  const engine = new CloudSttEngine({ source: "system", gateway: recorder, createWebSocket, deepgramUrl: gateway.sttUrl, timers: clock });
  const log = eventLog();
  engine.onTranscript(log.listener);
  const statuses = recorded<StreamStatus>();
  engine.onStatus((status) => statuses.add(status));
  const cuts: string[] = [];
  engine.onCorte((motivo) => cuts.push(motivo));
  return { engine, recorder, keepAlives, log, statuses, cuts };
}

// Moves the clock a second at a time; a keep-alive sent in that second must
// reach the stand-in before the clock moves on, as it would in real time.
async function passTime(ms: number, connection: Connection, keepAlives: { sent: number }, onKeepAlive: () => void = () => {}) {
  for (let passed = 0; passed < ms; passed += 1000) {
    const before = keepAlives.sent;
    clock.advance(1000);
    if (keepAlives.sent > before) {
      onKeepAlive();
      await connection.waitForKeepAlives(keepAlives.sent);
    }
  }
}

const session = async (id: string) => (await gateway.session(id))!;

describe("a stream through silence", () => {
  it("stays open with keep-alives a few seconds apart while the detector holds back every block", async () => {
    const { engine, keepAlives } = await streaming();
    await engine.start();
    const connection = gateway.speech.connections.at(-1)!;
    engine.pushAudio({ samples: loud(), sampleRateHz: 16000 });
    await connection.waitForAudio(1);
    const signsOfLife = [clock.now()];
    await passTime(30_000, connection, keepAlives, () => signsOfLife.push(clock.now()));
    signsOfLife.push(clock.now());
    const longestQuiet = Math.max(...signsOfLife.slice(1).map((at, i) => at - signsOfLife[i]));
    expect(connection.closed).toBeNull();
    expect(connection.keepAlives).toBeGreaterThanOrEqual(5);
    expect(longestQuiet).toBeLessThanOrEqual(6000);
    expect(connection.textMessages).toEqual([]);

    // While audio flows, it is the sign of life: no keep-alive goes out.
    const sent = keepAlives.sent;
    // Each block reaches the provider before the next second passes, as it would in real time.
    for (let second = 0; second < 10; second++) {
      engine.pushAudio({ samples: loud(), sampleRateHz: 16000 });
      await connection.waitForAudio(2 + second);
      clock.advance(1000);
    }
    await connection.waitForAudio(11);
    expect(keepAlives.sent).toBe(sent);
    await engine.stop();
    expect(await connection.waitForClose()).toEqual({ code: 1000, reason: "" });
    expect(connection.sent.at(-1)).toMatchObject({ type: "Metadata", duration: 1.1 });
  });
});

describe("a stream the provider drops", () => {
  it("keeps what was heard, ends the session at once, and streams again on a fresh token with what was said meanwhile, billing none of the gap", async () => {
    gateway.speech.useScript([
      { afterAudio: 1, send: results({ transcript: "bom dia", isFinal: false, start: 0, duration: 0.6 }) },
      { afterAudio: 2, close: { code: 1011, reason: "NET-0001" } },
    ]);
    const { engine, recorder, keepAlives, log, statuses } = await streaming();
    await engine.start();
    const first = gateway.speech.connections.at(-1)!;
    await passTime(5000, first, keepAlives);
    await recorder.beats[0];
    // The next two token requests find the gateway unavailable.
    gateway.faults.add({ path: "/v1/stt/token", status: 503, count: 2 });
    engine.pushAudio({ samples: loud(), sampleRateHz: 16000 });
    await log.until("bom dia");
    engine.pushAudio({ samples: loud(), sampleRateHz: 16000 });
    expect(await first.waitForClose()).toEqual({ code: 1011, reason: "NET-0001" });
    await statuses.until((s) => s.kind === "reconnecting");
    expect(warn).toHaveBeenCalledWith("[veloro] o provedor fechou a transcrição (system):", 1011, "NET-0001");

    await recorder.endings[0];
    expect(recorder.ended).toEqual([gateway.sessionIdOf(first)]);
    expect(await session(gateway.sessionIdOf(first)!)).toMatchObject({ ended: true, secondsConsumed: 5 });
    expect(log.events.map((e) => `${e.text}|${e.isFinal ? "final" : "partial"}`)).toEqual(["bom dia|partial", "bom dia|final"]);

    await statuses.until((s) => s.kind === "reconnecting" && s.attempt === 2);
    // Said while no stream is open: held for the next one.
    engine.pushAudio({ samples: Int16Array.of(11, 12, 13), sampleRateHz: 16000 });
    clock.advance(1000);
    await statuses.until((s) => s.kind === "reconnecting" && s.attempt === 3);
    clock.advance(2000);
    const second = await gateway.speech.nextConnection(first.id);
    await statuses.until((s) => s.kind === "reconnected");
    expect(statuses.entries).toEqual([
      { kind: "reconnecting", attempt: 1, failure: null, retryInMs: 0 },
      { kind: "reconnecting", attempt: 2, failure: "Serviço temporariamente indisponível.", retryInMs: 1000 },
      { kind: "reconnecting", attempt: 3, failure: "Serviço temporariamente indisponível.", retryInMs: 2000 },
      { kind: "reconnected" },
    ]);
    expect(gateway.sessionIdOf(second)).not.toBe(gateway.sessionIdOf(first));
    expect(recorder.beaten.filter((id) => id === gateway.sessionIdOf(first))).toHaveLength(1);

    engine.pushAudio({ samples: loud(), sampleRateHz: 16000 });
    await second.waitForAudio(2);
    expect(Array.from(second.audio().slice(0, 3))).toEqual([11, 12, 13]);
    clock.advance(4000);
    await engine.stop();
    await Promise.all(recorder.endings);
    // The three seconds without a stream are nobody's bill.
    expect(await session(gateway.sessionIdOf(second)!)).toMatchObject({ ended: true, secondsConsumed: 4 });
  });

  it("opens a stream that keeps dropping at once ever more slowly, and starts over once one has lasted", async () => {
    const dropAtOnce = { close: { code: 1011, reason: "NET-0001" } };
    for (let i = 0; i < 3; i++) gateway.speech.useScript([dropAtOnce]);
    const { engine, keepAlives, statuses } = await streaming();
    const reconnecting = (s: StreamStatus) => s.kind === "reconnecting";
    const reconnected = (s: StreamStatus) => s.kind === "reconnected";
    const before = gateway.speech.connections.length;
    await engine.start();
    await statuses.nth(2, reconnecting);
    clock.advance(1000);
    await statuses.nth(3, reconnecting);
    clock.advance(2000);
    const lasting = await gateway.speech.nextConnection(before + 3);
    await statuses.nth(3, reconnected);
    await passTime(STABLE_STREAM_MS, lasting, keepAlives);
    lasting.drop(1011, "NET-0001");
    await statuses.nth(4, reconnected);
    const waits = statuses.entries.filter(reconnecting).map((s) => (s.kind === "reconnecting" ? s.retryInMs : null));
    expect(waits).toEqual([0, 1000, 2000, 0]);
    await engine.stop();
  });

  it("reports a cut instead of streaming again once the credits are gone", async () => {
    gateway.speech.useScript([{ afterAudio: 1, close: { code: 1011, reason: "NET-0001" } }]);
    const { engine, recorder, cuts, statuses } = await streaming();
    await engine.start();
    const connection = gateway.speech.connections.at(-1)!;
    const account = (await gateway.accounts()).at(-1)!;
    await gateway.useUpTrial(account.deviceId);
    await gateway.setBalance(account.deviceId, 0);
    engine.pushAudio({ samples: loud(), sampleRateHz: 16000 });
    await connection.waitForClose();
    await statuses.until((s) => s.kind === "reconnecting");
    await recorder.endings[0];
    await expect.poll(() => cuts).toEqual(["trial_esgotado"]);
    clock.advance(60_000);
    expect(gateway.speech.connections.at(-1)).toBe(connection);
    await engine.stop();
  });
});

describe("a gateway that stops answering", () => {
  it("does not hold a stop on a token request that never answers", async () => {
    const { engine } = await streaming();
    gateway.faults.add({ path: "/v1/stt/token", hang: true });
    const held = new Promise((resolve) => gateway.faults.events.once("held", resolve));
    const starting = engine.start();
    await held;
    await engine.stop();
    await expect(starting).rejects.toBeInstanceOf(SttStartCancelledError);
  });

  it("gives up a start whose token request outlives its time limit", async () => {
    const { engine } = await streaming();
    gateway.faults.add({ path: "/v1/stt/token", hang: true });
    const held = new Promise((resolve) => gateway.faults.events.once("held", resolve));
    const starting = engine.start().catch((e: unknown) => e);
    await held;
    clock.advance(GATEWAY_TIME_LIMITS_MS.token);
    const failure = await starting;
    expect(failure).toBeInstanceOf(SttTokenError);
    expect((failure as SttTokenError).causa).toBeInstanceOf(GatewayTimeoutError);
  });

  it("closes the stream on stop without waiting for a session end that never answers", async () => {
    const { engine } = await streaming();
    await engine.start();
    const connection = gateway.speech.connections.at(-1)!;
    gateway.faults.add({ path: "/v1/stt/sessions/:id/end", hang: true });
    const held = new Promise((resolve) => gateway.faults.events.once("held", resolve));
    await engine.stop();
    // The provider closed on its summary; the session's end is still held.
    expect(await connection.waitForClose()).toEqual({ code: 1000, reason: "" });
    expect(connection.sent.at(-1)).toMatchObject({ type: "Metadata" });
    await held;
  });
});
