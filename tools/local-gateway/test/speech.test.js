import assert from "node:assert/strict";
import { once } from "node:events";
import { after, describe, it } from "node:test";
import WebSocket from "ws";
import { results, utteranceEnd } from "../src/server.js";
import { startGateway } from "./helpers.js";

const { gateway, request, signIn } = await startGateway();
after(() => gateway.close());

const QUERY =
  "model=nova-3&language=multi&encoding=linear16&sample_rate=16000&interim_results=true" +
  "&smart_format=true&endpointing=300&no_delay=true&utterance_end_ms=1000";

async function sttToken() {
  const token = await signIn();
  return (await request("/v1/stt/token", { method: "POST", body: {}, token })).json;
}

function open(protocols, query = QUERY) {
  const ws = new WebSocket(`${gateway.sttUrl}?${query}`, protocols);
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
    ws.close(1000, "sessao_encerrada");
    assert.deepEqual(await connection.waitForClose(), { code: 1000, reason: "sessao_encerrada" });
    assert.equal(connection.sessionId, stt.sessionId);
    assert.deepEqual(connection.protocols, ["bearer", stt.token]);
    assert.equal(connection.query.endpointing, "300");
    assert.deepEqual(connection.textMessages, []);
    assert.equal(connection.audioMessages, 3);
    assert.deepEqual(connection.audio(), new Int16Array(Buffer.concat([block(true), block(false), block(true)]).buffer.slice(0)));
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

  it("ends a stretch when audio stops arriving, as the app sends no silent blocks", { timeout: 5000 }, async () => {
    const stt = await sttToken();
    const { ws, received } = open(["bearer", stt.token], QUERY.replace("utterance_end_ms=1000", "utterance_end_ms=100"));
    await once(ws, "open");
    for (let i = 0; i < 5; i++) ws.send(block(true));
    const messages = await received(2);
    assert.match(messages[0].channel.alternatives[0].transcript, /^\[fala detectada — 0,\d s\]$/);
    assert.equal(messages[0].is_final, true);
    assert.equal(messages[1].type, "UtteranceEnd");
    ws.close();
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
