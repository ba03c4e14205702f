import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { readFileSync } from "node:fs";
import { IDLE_CLOSE, results, startSpeechStandIn } from "../src/speech/index.js";
import { assertShape } from "./shape.js";
import { fakeTimers, openSocket, toneThenSilence } from "./helpers.js";

const documented = JSON.parse(readFileSync(new URL("./fixtures/deepgram-live.json", import.meta.url)));
const QUERY = "model=nova-3&language=pt-BR&encoding=linear16&sample_rate=16000&interim_results=true&smart_format=true&endpointing=300&no_delay=true&utterance_end_ms=1000";

let clock;
let timers;
let standIn;
before(async () => {
  clock = { now: 1_000_000 };
  timers = fakeTimers();
  standIn = await startSpeechStandIn({ apiKey: "chave-do-teste", now: () => clock.now, timers });
});
after(() => standIn.close());

const grant = (body, authorization = "Token chave-do-teste") =>
  fetch(`${standIn.origin}/v1/auth/grant`, {
    method: "POST",
    headers: { Authorization: authorization, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });

describe("the token grant", () => {
  it("answers the documented shape, 30 s unless ttl_seconds asks otherwise", async () => {
    const plain = await grant(undefined);
    assert.equal(plain.status, 200);
    const body = await plain.json();
    assertShape(body, documented.grant);
    assert.equal(body.expires_in, 30);
    assert.equal(body.access_token.split(".").length, 3);
    assert.equal((await (await grant({ ttl_seconds: 120 })).json()).expires_in, 120);
  });

  it("refuses a wrong key, another scheme and a bad ttl", async () => {
    for (const [authorization, body, status] of [
      ["Token outra-chave", undefined, 401],
      ["Bearer chave-do-teste", undefined, 401],
      ["Token chave-do-teste", { ttl_seconds: 0 }, 400],
      ["Token chave-do-teste", { ttl_seconds: 3601 }, 400],
      ["Token chave-do-teste", { ttl_seconds: "30" }, 400],
    ]) {
      const response = await grant(body, authorization);
      assert.equal(response.status, status, `${authorization} ${JSON.stringify(body)}`);
      assert.equal(typeof (await response.json()).err_msg, "string");
    }
  });
});

describe("the live socket's handshake", () => {
  it("takes the key with the token subprotocol and a live grant with bearer, and nothing else", async () => {
    const { access_token: live } = await (await grant({ ttl_seconds: 5 })).json();
    const { access_token: lapsing } = await (await grant({ ttl_seconds: 1 })).json();
    clock.now += 1500;
    const cases = [
      [["token", "chave-do-teste"], null],
      [["bearer", live], null],
      [["bearer", lapsing], 401],
      [["bearer", "chave-do-teste"], 401],
      [["token", live], 401],
      [[], 401],
    ];
    for (const [protocols, status] of cases) {
      const socket = await openSocket(`${standIn.url}?${QUERY}`, protocols);
      assert.equal(socket.status, status, protocols.join(" "));
      if (status === null) {
        assert.equal(socket.ws.protocol, protocols[0]);
        socket.ws.close();
      }
    }
    assert.deepEqual(standIn.connections.at(-1).auth, { scheme: "bearer", token: live });
    // A server-side client (the gateway's own streams) may send the header instead.
    for (const [authorization, status] of [["Token chave-do-teste", null], [`Bearer ${live}`, null], ["Token outra", 401]]) {
      const socket = await openSocket(`${standIn.url}?${QUERY}`, [], { headers: { Authorization: authorization } });
      assert.equal(socket.status, status, authorization);
      socket.ws.terminate();
    }
  });

  it("answers 400 for a parameter outside its documented values", async () => {
    for (const bad of ["encoding=mp3", "sample_rate=abc", "model=whisper", "language=Português", "endpointing=-1", "interim_results=yes", "utterance_end_ms=1s", "channels=0", "encoding=linear16&sample_rate="]) {
      const query = new URLSearchParams(QUERY);
      for (const [key, value] of new URLSearchParams(bad)) query.set(key, value);
      const socket = await openSocket(`${standIn.url}?${query}`, ["token", "chave-do-teste"]);
      assert.equal(socket.status, 400, bad);
    }
  });
});

describe("a stream of speech", () => {
  const speak = async (query, loudSec, silentSec) => {
    const socket = await openSocket(`${standIn.url}?${query}`, ["token", "chave-do-teste"]);
    for (const chunk of toneThenSilence(16000, loudSec, silentSec)) socket.ws.send(chunk);
    return socket;
  };

  it("gets interim markers, a final at the end-pointing silence and UtteranceEnd after utterance_end_ms, in the documented shapes", async () => {
    const socket = await speak(`${QUERY}&vad_events=true`, 2.4, 1.2);
    const end = await socket.waitFor((m) => m.type === "UtteranceEnd");
    const kinds = socket.messages.map((m) => (m.type === "Results" ? (m.is_final ? "final" : "interim") : m.type));
    assert.deepEqual(kinds, ["SpeechStarted", "interim", "interim", "final", "UtteranceEnd"]);
    const [started, first, , final] = socket.messages;
    assertShape(started, documented.speechStarted);
    assertShape(final, documented.results);
    assertShape(end, documented.utteranceEnd);
    assert.equal(first.channel.alternatives[0].transcript, "[fala detectada — 1,0 s…]");
    assert.equal(final.channel.alternatives[0].transcript, "[fala detectada — 2,4 s]");
    assert.equal(final.speech_final, true);
    assert.equal(final.from_finalize, false);
    assert.equal(final.duration, 2.4);
    const words = final.channel.alternatives[0].words;
    assert.deepEqual(words.map((w) => w.punctuated_word).join(" "), "[fala detectada — 2,4 s]");
    assert.equal(words.at(-1).end, 2.4);
    assert.equal(end.last_word_end, 2.4);
    socket.ws.close();
  });

  it("flushes on Finalize with from_finalize, and on CloseStream sends the last result, Metadata and closes 1000", async () => {
    const socket = await speak(QUERY, 0.8, 0);
    socket.ws.send(JSON.stringify({ type: "Finalize" }));
    const flushed = await socket.waitFor((m) => m.type === "Results" && m.is_final);
    assert.equal(flushed.from_finalize, true);
    assert.equal(flushed.speech_final, false);
    assert.equal(flushed.channel.alternatives[0].transcript, "[fala detectada — 0,8 s]");
    for (const chunk of toneThenSilence(16000, 0.6, 0)) socket.ws.send(chunk);
    socket.ws.send(JSON.stringify({ type: "CloseStream" }));
    assert.deepEqual(await socket.closed, { code: 1000, reason: "" });
    const [last, summary] = socket.messages.slice(-2);
    assert.equal(last.channel.alternatives[0].transcript, "[fala detectada — 0,6 s]");
    assert.equal(last.is_final, true);
    assertShape(summary, documented.metadata);
    assert.equal(summary.duration, 1.4);
    assert.equal(summary.channels, 1);
  });

  it("without end-pointing gives the final at the utterance gap, never speech_final", async () => {
    const socket = await speak(QUERY.replace("endpointing=300", "endpointing=false"), 1.2, 1.1);
    const final = await socket.waitFor((m) => m.is_final);
    assert.equal(final.speech_final, false);
    await socket.waitFor((m) => m.type === "UtteranceEnd");
    socket.ws.close();
  });

  it("closes with 1011 NET-0001 after 10 s with neither audio nor a message, and a KeepAlive holds it open", async () => {
    const socket = await openSocket(`${standIn.url}?${QUERY}`, ["token", "chave-do-teste"]);
    const connection = await standIn.nextConnection(standIn.connections.length - 1);
    timers.advance(9_000);
    socket.ws.send(JSON.stringify({ type: "KeepAlive" }));
    await connection.waitForKeepAlives(1);
    timers.advance(9_000);
    assert.equal(connection.closed, null);
    timers.advance(1_000);
    assert.deepEqual(await socket.closed, IDLE_CLOSE);
  });

  it("plays a test's script instead of its markers, handed over in process or over HTTP", async () => {
    const steps = [{ afterAudio: 1, send: results({ transcript: "bom dia" }) }, { close: { code: 1011, reason: "NET-0001" } }];
    standIn.useScript(steps);
    const control = (path, body) => fetch(`${standIn.origin}/_standin/${path}`, body === undefined ? {} : { method: "POST", body: JSON.stringify(body) });
    assert.equal((await control("scripts", { steps: [{ afterAudio: 1 }] })).status, 400);
    assert.equal((await control("scripts", { steps })).status, 200);
    for (let i = 0; i < 2; i++) {
      const socket = await speak(QUERY, 0.1, 0);
      assert.deepEqual(await socket.closed, { code: 1011, reason: "NET-0001" });
      assert.equal(socket.messages[0].channel.alternatives[0].transcript, "bom dia");
      assertShape(socket.messages[0], documented.results);
    }
    const recorded = await (await control("connections")).json();
    assert.deepEqual(recorded.at(-1).closed, { code: 1011, reason: "NET-0001" });
    assert.equal(recorded.at(-1).audioMessages, 1);
  });
});
