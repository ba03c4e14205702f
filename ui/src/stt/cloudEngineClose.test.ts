// How a stream ends and how it keeps alive, against the speech provider's
// stand-in: the grant it hands out, its CloseStream answer (the last results,
// Metadata, then its close) and its 10 s idle close, on the engine's clock.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startSpeechStandIn, speechMarker, type Connection, type SpeechStandIn } from "../../../tools/standins/src/speech/index.js";
import type { HeartbeatResult, SttTokenResult } from "../gateway/types";
import { CloudSttEngine } from "./cloudEngine";
import type { SttGateway } from "./meteredSession";
import { CLOSE_STREAM_WAIT_MS, KEEPALIVE_TICK_MS } from "./providerStream";
import { TranscriptionManager } from "./manager";
import { createSttBridge } from "./sttBridge";
import { CLOSE_STREAM_MESSAGE, KEEP_ALIVE_MESSAGE } from "./providerMessages";
import { browserWebSocket, type CreateSttSocket } from "./sttSocket";
import { FakeClock } from "./testClock";
import { eventLog, recorded } from "./testSpeech";

const clock = new FakeClock();
let provider: SpeechStandIn;

beforeAll(async () => {
  provider = await startSpeechStandIn({ port: 0, timers: clock, now: () => clock.now() });
});
afterAll(() => provider.close());

// The gateway's part, played by the test: a grant from the provider for
// each stream, a session per grant, and the answers its heartbeats get.
function testGateway(heartbeat: HeartbeatResult = { status: "ok", secondsConsumed: 0, trialSttSegundosRestantes: null, saldoAtual: null }) {
  const grants: string[] = [];
  const ended: string[] = [];
  const gateway: SttGateway = {
    async sttToken(options): Promise<SttTokenResult> {
      const answer = await fetch(`${provider.origin}/v1/auth/grant`, {
        method: "POST",
        headers: { Authorization: `Token ${provider.apiKey}` },
        signal: options?.signal,
      });
      const { access_token: grant } = (await answer.json()) as { access_token: string; expires_in: number };
      grants.push(grant);
      return { token: "t", sttToken: grant, expiresAt: null, sessionId: `sessao-${grants.length}`, heartbeatSec: 5 };
    },
    sttSessionHeartbeat: async () => heartbeat,
    async sttSessionEnd(sessionId) {
      ended.push(sessionId);
    },
  };
  return { gateway, grants, ended };
}

// What the engine said on the socket, for a provider that is not told.
function watchedSocket(options: { withholdCloseStream?: boolean } = {}) {
  const texts: { at: number; text: string }[] = [];
  const createWebSocket: CreateSttSocket = (url, protocols) => {
    const socket = browserWebSocket(url, protocols);
    const send = socket.send;
    socket.send = (data) => {
      if (typeof data === "string") {
        texts.push({ at: clock.now(), text: data });
        if (options.withholdCloseStream && data === CLOSE_STREAM_MESSAGE) return;
      }
      send(data);
    };
    return socket;
  };
  return { createWebSocket, texts };
}

const second = () => Int16Array.from({ length: 16_000 }, (_, i) => Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / 16000)));
const chunk = (samples: Int16Array) => ({ samples, sampleRateHz: 16000 });

function engineWith(gateway: SttGateway, createWebSocket: CreateSttSocket = browserWebSocket) {
  const engine = new CloudSttEngine({ source: "mic", gateway, createWebSocket, deepgramUrl: provider.url, timers: clock });
  const log = eventLog();
  engine.onTranscript(log.listener);
  return { engine, log };
}

const heard = (seconds: number) => speechMarker(seconds);
const hearing = (seconds: number) => speechMarker(seconds, true);
const shown = (log: ReturnType<typeof eventLog>) => log.events.map((e) => `${e.text}|${e.isFinal ? "final" : "partial"}`);

async function streaming(gateway: SttGateway, createWebSocket?: CreateSttSocket) {
  const { engine, log } = engineWith(gateway, createWebSocket);
  const opened = provider.nextConnection();
  await engine.start();
  return { engine, log, connection: await opened };
}

describe("a stream that ends", () => {
  it("keeps the final the provider sends after CloseStream, then ends the session, and sends no audio after the stop", async () => {
    const { gateway, ended } = testGateway();
    const { engine, log, connection } = await streaming(gateway);
    engine.pushAudio(chunk(second()));
    await log.until(hearing(1));
    const stopping = engine.stop();
    engine.pushAudio(chunk(second()));
    await stopping;
    // The provider's flush, its summary and its close came before the stop
    // returned: the clock never moved.
    expect(shown(log)).toEqual([`${hearing(1)}|partial`, `${heard(1)}|final`]);
    expect(connection.sent.at(-1)).toMatchObject({ type: "Metadata", duration: 1 });
    expect(await connection.waitForClose()).toEqual({ code: 1000, reason: "" });
    expect(connection.audioMessages).toBe(1);
    expect(ended).toEqual(["sessao-1"]);
    // The socket was the provider's to close; then nothing of the stream is
    // left to run, the provider's idle close included.
    await expect.poll(() => clock.pending()).toBe(0);
    // A second stop waits for nothing more.
    await engine.stop();
  });

  it("closes the stream itself once the wait runs out when the provider never answers, promoting what it heard last", async () => {
    const { gateway, ended } = testGateway();
    const { createWebSocket } = watchedSocket({ withholdCloseStream: true });
    const { engine, log, connection } = await streaming(gateway, createWebSocket);
    engine.pushAudio(chunk(second()));
    await log.until(hearing(1));
    let stopped = false;
    const stopping = engine.stop().then(() => (stopped = true));
    clock.advance(CLOSE_STREAM_WAIT_MS - 1);
    await Promise.resolve();
    expect(stopped).toBe(false);
    expect(ended).toEqual([]);
    clock.advance(1);
    await stopping;
    expect(shown(log)).toEqual([`${hearing(1)}|partial`, `${hearing(1)}|final`]);
    expect(await connection.waitForClose()).toEqual({ code: 1000, reason: "sessao_encerrada" });
    expect(ended).toEqual(["sessao-1"]);
  });

  it("tells a cut at once and sends no more audio, and still keeps what the provider heard", async () => {
    const { gateway, ended } = testGateway({ status: "cortada", motivo: "creditos_insuficientes" });
    const { engine, log, connection } = await streaming(gateway);
    const cuts = recorded<string>();
    engine.onCorte((motivo) => cuts.add(motivo));
    engine.pushAudio(chunk(second()));
    await log.until(hearing(1));
    clock.advance(5000);
    await cuts.until(() => true);
    // The cut is told before the provider has finished the stream.
    expect(shown(log)).toEqual([`${hearing(1)}|partial`]);
    engine.pushAudio(chunk(second()));
    await log.until(heard(1));
    expect(await connection.waitForClose()).toEqual({ code: 1000, reason: "" });
    expect(connection.audioMessages).toBe(1);
    expect(cuts.entries).toEqual(["creditos_insuficientes"]);
    // The gateway ended the session itself when it cut it.
    expect(ended).toEqual([]);
    await engine.stop();
  });
});

describe("a round paused and resumed", () => {
  it("keeps the last utterance, opens the next stream on a fresh grant, and may start again while the last stream is still closing", async () => {
    const { gateway, grants, ended } = testGateway();
    // The first stream's provider is slow to finish: it is never told.
    const first = watchedSocket({ withholdCloseStream: true });
    let sockets = 0;
    const createWebSocket: CreateSttSocket = (url, protocols) => (++sockets === 1 ? first.createWebSocket : browserWebSocket)(url, protocols);
    const manager = new TranscriptionManager(() => new CloudSttEngine({ source: "mic", gateway, createWebSocket, deepgramUrl: provider.url, timers: clock }));
    const log = eventLog();
    manager.onTranscript(log.listener);

    const opened = provider.nextConnection();
    await manager.start();
    const before = await opened;
    manager.pushAudio(second(), "mic", 16000);
    await log.until(hearing(1));
    const pausing = manager.stop();

    const reopened = provider.nextConnection();
    const resuming = manager.start();
    const after = await reopened;
    await resuming;
    expect(before.closed).toBeNull();
    manager.pushAudio(second(), "mic", 16000);
    await after.waitForAudio(1);

    clock.advance(CLOSE_STREAM_WAIT_MS);
    await pausing;
    expect(await before.waitForClose()).toEqual({ code: 1000, reason: "sessao_encerrada" });
    expect(shown(log).filter((line) => line.endsWith("final"))).toEqual([`${hearing(1)}|final`]);
    expect(after.auth).toEqual({ scheme: "bearer", token: grants[1] });
    expect(before.auth).toEqual({ scheme: "bearer", token: grants[0] });
    expect(grants[1]).not.toBe(grants[0]);
    expect(ended).toEqual(["sessao-1"]);

    await manager.stop();
    expect(shown(log).at(-1)).toBe(`${heard(1)}|final`);
    expect(ended).toEqual(["sessao-1", "sessao-2"]);
  });
});

describe("a round's transcript", () => {
  it("has the provider's final for the last utterance once the pause returns", async () => {
    document.body.innerHTML = '<div id="transcript-body"></div>';
    const { gateway } = testGateway();
    const frames = new Set<(payload: unknown) => void>();
    const bridge = createSttBridge(gateway, {
      invoke: async () => null,
      listen: async (_event, handler) => {
        frames.add(handler);
        return () => void frames.delete(handler);
      },
      createWebSocket: browserWebSocket,
      deepgramUrl: provider.url,
      timers: clock,
      transcriptBody: document.getElementById("transcript-body"),
    });
    const opened = provider.nextConnection();
    await bridge.start({ sources: ["system"] });
    const connection = await opened;
    // A second of speech from the computer, in the host's 100 ms frames.
    const frame = { samples: Array.from({ length: 4800 }, (_, i) => (i % 2 ? 0.3 : -0.3)), sampleRate: 48_000, channels: 1, source: "system" };
    for (let i = 0; i < 10; i++) for (const handler of frames) handler(frame);
    await connection.waitForAudio(10);
    await connection.waitForSent((message) => typeof message === "object" && "is_final" in message && message.is_final === false);
    await bridge.stop();
    expect(bridge.rollingTranscript()).toBe(`eles: ${heard(1)}`);
  });
});

describe("keep-alives through silence", () => {
  // Moves the clock half a second at a time; what the engine sent in that
  // step reaches the provider before the clock moves on, as in real time.
  async function passTime(ms: number, connection: Connection, texts: { text: string }[]) {
    for (let passed = 0; passed < ms; passed += KEEPALIVE_TICK_MS / 2) {
      clock.advance(KEEPALIVE_TICK_MS / 2);
      await connection.waitForKeepAlives(texts.filter((t) => t.text === KEEP_ALIVE_MESSAGE).length);
    }
  }

  it("sends one 3 to 5 s after the last audio and every 3 to 5 s after that, and the provider keeps the stream open", async () => {
    const { gateway } = testGateway();
    const { createWebSocket, texts } = watchedSocket();
    const { engine, connection } = await streaming(gateway, createWebSocket);
    const audioAt: number[] = [];
    // Quiet audio: a block the detector would let through between silences.
    const audio = async () => {
      engine.pushAudio(chunk(Int16Array.of(1, 2, 3)));
      audioAt.push(clock.now());
      await connection.waitForAudio(audioAt.length);
    };
    await audio();
    await passTime(1500, connection, texts);
    await audio();
    await passTime(9500, connection, texts);
    await audio();
    await passTime(20_000, connection, texts);
    const keepAlives = texts.filter((t) => t.text === KEEP_ALIVE_MESSAGE).map((t) => t.at);
    const signs = [...audioAt, ...keepAlives].sort((a, b) => a - b);
    const gapsBeforeKeepAlive = keepAlives.map((at) => at - signs[signs.indexOf(at) - 1]);
    expect(gapsBeforeKeepAlive.length).toBeGreaterThanOrEqual(6);
    for (const gap of gapsBeforeKeepAlive) {
      expect(gap).toBeGreaterThanOrEqual(3000);
      expect(gap).toBeLessThanOrEqual(5000);
    }
    expect(connection.closed).toBeNull();
    expect(connection.keepAlives).toBe(keepAlives.length);
    await engine.stop();
    expect(await connection.waitForClose()).toEqual({ code: 1000, reason: "" });
  });
});
