import assert from "node:assert/strict";
import { once } from "node:events";
import { after, describe, it } from "node:test";
import WebSocket from "ws";
import { results, utteranceEnd } from "../src/server.js";
import { fakeTimers, startGateway } from "./helpers.js";

const { gateway, request, signIn } = await startGateway();
// A second gateway whose stand-in waits on a clock the tests move.
const clock = fakeTimers();
const timed = await startGateway({ timers: clock });
after(() => Promise.all([gateway.close(), timed.gateway.close()]));

const QUERY =
  "model=nova-3&language=multi&encoding=linear16&sample_rate=16000&interim_results=true" +
  "&smart_format=true&endpointing=300&no_delay=true&utterance_end_ms=1000";

async function sttToken(at = { request, signIn }) {
  const token = await at.signIn();
  return (await at.request("/v1/stt/token", { method: "POST", body: {}, token })).json;
}

function open(protocols, query = QUERY, at = gateway) {
  const ws = new WebSocket(`${at.sttUrl}?${query}`, protocols);
  const messages = [];
  const waiters = [];
  ws.on("error", () => {});
  ws.on("message", (data) => {
    const text = data.toString();
    try {
      messages.push(JSON.parse(text));
    } catch {
      messages.push(text);
    }
    waiters.filter((w) => messages.length >= w.count).forEach((w) => w.resolve());
  });
  // Resolves once `count` messages have arrived in all.
  const received = (count) =>
    messages.length >= count ? Promise.resolve(messages) : new Promise((resolve) => waiters.push({ count, resolve: () => resolve(messages) }));
  return { ws, messages, received };
}

// 100 ms of 16 kHz audio: a loud tone or silence.
function block(loud) {
  const samples = new Int16Array(1600);
  if (loud) for (let i = 0; i < samples.length; i++) samples[i] = Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / 16000));
  return Buffer.from(samples.buffer);
}

describe("the speech-to-text stand-in", { timeout: 10000 }, () => {
  const refusals = [
    ["no subprotocol", () => [], QUERY, 401],
    ["an unknown token", () => ["bearer", "lstt_desconhecido"], QUERY, 401],
    ["the token without the bearer entry", (stt) => [stt.token], QUERY, 401],
    ["another model", (stt) => ["bearer", stt.token], QUERY.replace("nova-3", "base"), 400],
    ["no sample rate", (stt) => ["bearer", stt.token], QUERY.replace("sample_rate=16000&", ""), 400],
  ];
  for (const [name, protocols, query, status] of refusals) {
    it(`refuses the handshake with ${name}`, async () => {
      const { ws } = open(protocols(await sttToken()), query);
      const [, response] = await once(ws, "unexpected-response");
      assert.equal(response.statusCode, status);
      ws.terminate();
    });
  }

  it("plays a handed-over script against the audio it receives, and records what the app sent", async () => {
    const stt = await sttToken();
    gateway.speech.useScript([
      { send: results({ transcript: "olá", isFinal: false, start: 0, duration: 0.5 }) },
      { afterAudio: 2, send: utteranceEnd(0.5) },
      { afterAudio: 2, send: "isto não é JSON" },
      { afterAudio: 3, send: results({ transcript: "olá pessoal", start: 0, duration: 0.9, languages: ["pt-BR"] }) },
    ]);
    const { ws, received } = open(["bearer", stt.token]);
    const connection = await gateway.speech.nextConnection();
    await once(ws, "open");
    assert.equal(ws.protocol, "bearer");
    for (const loud of [true, false, true]) ws.send(block(loud));
    const messages = await received(4);
    assert.deepEqual(
      messages.map((m) => (typeof m === "string" ? m : [m.type, m.is_final, m.channel?.alternatives?.[0]?.transcript])),
      [
        ["Results", false, "olá"],
        ["UtteranceEnd", undefined, undefined],
        "isto não é JSON",
        ["Results", true, "olá pessoal"],
      ],
    );
    assert.deepEqual(connection.audio(), new Int16Array(Buffer.concat([block(true), block(false), block(true)]).buffer.slice(0)));
    ws.close(1000, "sessao_encerrada");
    assert.deepEqual(await connection.waitForClose(), { code: 1000, reason: "sessao_encerrada" });
    assert.equal(connection.sessionId, stt.sessionId);
    assert.deepEqual(connection.protocols, ["bearer", stt.token]);
    assert.equal(connection.query.endpointing, "300");
    assert.deepEqual(connection.textMessages, []);
    assert.equal(connection.audioMessages, 3);
    assert.equal(connection.audioBytes, 3 * 3200);
    assert.equal(connection.audio().length, 0, "a closed connection lets go of its audio");
  });

  it("closes the socket when the script says so", async () => {
    const stt = await sttToken();
    gateway.speech.useScript([{ afterAudio: 1, close: { code: 1011, reason: "falha simulada" } }]);
    const { ws } = open(["bearer", stt.token]);
    await once(ws, "open");
    ws.send(block(true));
    const [code, reason] = await once(ws, "close");
    assert.deepEqual([code, reason.toString()], [1011, "falha simulada"]);
  });

  it("without a script answers each stretch of speech with an honest marker", async () => {
    const stt = await sttToken();
    const { ws, received } = open(["bearer", stt.token]);
    await once(ws, "open");
    // A second of silent audio ends the stretch, as utterance_end_ms asks.
    for (let i = 0; i < 3; i++) ws.send(block(false));
    for (let i = 0; i < 12; i++) ws.send(block(true));
    for (let i = 0; i < 10; i++) ws.send(block(false));
    const messages = await received(3);
    assert.deepEqual(
      messages.map((m) => [m.type, m.is_final, m.channel?.alternatives?.[0]?.transcript]),
      [
        ["Results", false, "[fala detectada — 1,0 s…]"],
        ["Results", true, "[fala detectada — 1,2 s]"],
        ["UtteranceEnd", undefined, undefined],
      ],
    );
    assert.equal(messages[1].start, 0.3);
    assert.equal(messages[1].duration, 1.2);
    ws.close(1000, "sessao_encerrada");
  });

  it("takes scripts and reports connections over HTTP for tests in another process", async () => {
    const stt = await sttToken();
    await request("/_local/stt/scripts", { method: "POST", body: { steps: [{ send: results({ transcript: "por HTTP" }) }] } });
    const { ws, received } = open(["bearer", stt.token]);
    const [message] = await received(1);
    assert.equal(message.channel.alternatives[0].transcript, "por HTTP");
    ws.send(block(true));
    const connection = gateway.speech.connections.at(-1);
    await connection.waitForAudio(1);
    const { json } = await request("/_local/stt/connections");
    assert.equal(json.at(-1).audioBytes, 3200);
    ws.close();
  });
});

describe("the stand-in, like the provider", { timeout: 10000 }, () => {
  const keepAlive = JSON.stringify({ type: "KeepAlive" });

  async function openTimed(query = QUERY) {
    const stt = await sttToken(timed);
    const socket = open(["bearer", stt.token], query, timed.gateway);
    const connection = await timed.gateway.speech.nextConnection();
    await once(socket.ws, "open");
    return { ...socket, connection };
  }

  it("closes a stream that hears neither audio nor a keep-alive for 10 s, with the provider's code and reason", async () => {
    const { ws, connection } = await openTimed();
    const closing = once(ws, "close");
    clock.advance(9999);
    ws.send(keepAlive);
    await connection.waitForKeepAlives(1);
    clock.advance(9999);
    ws.send(block(false));
    await connection.waitForAudio(1);
    // Any other text is no sign of life.
    ws.send(JSON.stringify({ type: "Outra" }));
    await connection.waitUntil(() => connection.textMessages.length === 1);
    clock.advance(9999);
    assert.equal(connection.closed, null);
    clock.advance(1);
    const [code, reason] = await closing;
    assert.deepEqual([code, reason.toString()], [1011, "NET-0001"]);
    assert.deepEqual(await connection.waitForClose(), { code: 1011, reason: "NET-0001" });
    assert.deepEqual([connection.keepAlives, connection.textMessages], [1, ['{"type":"Outra"}']]);
  });

  it("takes an empty message for the end of the audio and closes the stream", async () => {
    const { ws, connection } = await openTimed();
    ws.send(block(true));
    ws.send(Buffer.alloc(0));
    const [code] = await once(ws, "close");
    assert.equal(code, 1000);
    assert.deepEqual([connection.audioMessages, connection.audioBytes], [2, 3200]);
  });

  it("ends a stretch on the silence it receives, not on a pause in the audio's arrival", async () => {
    const { ws, connection, received } = await openTimed();
    for (let i = 0; i < 6; i++) ws.send(block(true));
    await connection.waitForAudio(6);
    // Five seconds without audio, as when the app holds back silence.
    clock.advance(5000);
    ws.send(keepAlive);
    await connection.waitForKeepAlives(1);
    assert.deepEqual(connection.sent, []);
    for (let i = 0; i < 6; i++) ws.send(block(true));
    for (let i = 0; i < 10; i++) ws.send(block(false));
    const messages = await received(3);
    assert.deepEqual(
      messages.map((m) => [m.type, m.is_final, m.channel?.alternatives?.[0]?.transcript]),
      [
        ["Results", false, "[fala detectada — 1,0 s…]"],
        ["Results", true, "[fala detectada — 1,2 s]"],
        ["UtteranceEnd", undefined, undefined],
      ],
    );
    ws.close(1000, "sessao_encerrada");
  });
});
