// The computer's audio through the real host: a page starts the capture and
// receives what plays on the speakers as "audio://frame" events.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, startPulse } from "./lib/harness.mjs";

const pagesDir = new URL("./pages/audio/", import.meta.url).pathname;
let env, pages, pulse;

before(async () => {
  pulse = await startPulse();
  env = await launch(pagesDir, { extraEnv: pulse.env });
  ({ pages } = env);
  await pages.report((r) => r.page === "index" && r.loaded);
});

after(async () => {
  await env?.stop();
  await pulse?.stop();
});

test("start_capture delivers what the speakers play, at the device's own format", async () => {
  const started = await pages.ask("index", { invoke: "start_capture" });
  assert.deepEqual([started.ok, started.value], [true, null], JSON.stringify(started));
  pulse.playTone(440);
  const { heard } = await pages.report((r) => r.heard);
  assert.deepEqual(heard.system.rates, [48000]);
  assert.deepEqual(heard.system.channels, [2]);
  assert.equal(heard.system.ordered, true);
  // The payload's members in their order, each sample a 32-bit float.
  assert.deepEqual(heard.system.keys, ["samples", "sampleRate", "channels", "source", "timestampMs"]);
  assert.equal(heard.system.float32, true);
  assert.ok(heard.microphone > 0, "o microfone também chega");
  const stopped = await pages.ask("index", { invoke: "stop_capture" });
  assert.deepEqual([stopped.ok, stopped.value], [true, null]);
  assert.equal((await pages.ask("index", { invoke: "stop_capture" })).ok, true);
});
