import assert from "node:assert/strict";
import { after, before, it } from "node:test";
import { DeepgramClient } from "@deepgram/sdk";
import { startSpeechStandIn } from "../src/speech/index.js";
import { toneThenSilence } from "./helpers.js";

// The provider's own SDK as the client: the grant with the key, then a live
// stream with the grant's token, as a server-side user of the provider does.

let standIn;
let environment;
before(async () => {
  standIn = await startSpeechStandIn({ apiKey: "chave-do-sdk" });
  environment = { base: standIn.origin, production: standIn.origin.replace(/^http/, "ws"), agent: "ws://0.0.0.0:9", agentRest: "http://0.0.0.0:9" };
});
after(() => standIn.close());

it("serves the provider's SDK: grant, live results, UtteranceEnd, and CloseStream's last result and Metadata", async () => {
  const admin = new DeepgramClient({ apiKey: "chave-do-sdk", environment });
  const grant = await admin.auth.v1.tokens.grant({ ttl_seconds: 60 });
  assert.equal(grant.expires_in, 60);

  const client = new DeepgramClient({ accessToken: grant.access_token, environment });
  const connection = await client.listen.v1.connect({
    model: "nova-3",
    language: "pt-BR",
    encoding: "linear16",
    sample_rate: 16000,
    interim_results: "true",
    endpointing: 300,
    utterance_end_ms: 1000,
  });
  const messages = [];
  connection.on("message", (message) => messages.push(message));
  const closed = new Promise((resolve) => connection.on("close", resolve));
  connection.connect();
  await connection.waitForOpen();
  for (const chunk of [...toneThenSilence(16000, 1.5, 1.2), ...toneThenSilence(16000, 0.7, 0)]) connection.sendMedia(chunk);
  connection.sendCloseStream({ type: "CloseStream" });
  assert.equal((await closed).code, 1000);

  const read = messages.map((m) => (m.type === "Results" ? `${m.is_final ? "final" : "interim"} ${m.channel.alternatives[0].transcript}` : m.type));
  assert.deepEqual(read, ["interim [fala detectada — 1,0 s…]", "final [fala detectada — 1,5 s]", "UtteranceEnd", "final [fala detectada — 0,7 s]", "Metadata"]);
  assert.equal(messages.at(-1).duration, 3.4);
  assert.deepEqual(standIn.connections.at(-1).auth, { scheme: "bearer", token: grant.access_token });
});
