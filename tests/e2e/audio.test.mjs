// The computer's audio through the real host: a page starts the capture and
// receives what plays on the speakers as "audio://frame" events.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, startPulse, waitFor } from "./lib/harness.mjs";

const pagesDir = new URL("./pages/audio/", import.meta.url).pathname;
let env, pages, pulse, host;

before(async () => {
  pulse = await startPulse();
  env = await launch(pagesDir, { extraEnv: pulse.env });
  ({ pages, host } = env);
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
  // Every sample of the frame, not just its first bytes.
  assert.ok(heard.system.zeros <= heard.system.toneSamples / 100, `${heard.system.zeros} de ${heard.system.toneSamples} amostras do tom são 0`);
  assert.ok(heard.microphone > 0, "o microfone também chega");
  const stopped = await pages.ask("index", { invoke: "stop_capture" });
  assert.deepEqual([stopped.ok, stopped.value], [true, null]);
  assert.equal((await pages.ask("index", { invoke: "stop_capture" })).ok, true);
});

test("a page that stalls gets a gap in the timestamps instead of the whole backlog, and the host warns", async () => {
  const probe = async () => (await pages.ask("index", { call: ["audioProbe", "steps"] })).value;
  const warnings = () => host.stderr().split("\n").filter((line) => line.includes("não acompanha audio://frame")).length;
  const warnedBefore = warnings();
  assert.equal((await pages.ask("index", { invoke: "start_capture" })).ok, true);
  await pages.ask("index", { call: ["audioProbe", "reset"] });
  await waitFor(async () => {
    const steps = await probe();
    return steps.system?.frames > 10 && steps.microphone?.frames > 10;
  }, { what: "quadros dos dois lados" });
  await pages.ask("index", { call: ["audioProbe", "reset"] });

  assert.equal((await pages.ask("index", { call: ["audioProbe", "stall"] })).ok, true);
  // Fresh frames after the stall: the backlog that was kept is in by then.
  const steps = await waitFor(async () => {
    const now = await probe();
    return now.system.frames > 150 && now.microphone.frames > 150 ? now : null;
  }, { what: "quadros depois da pausa" });
  assert.equal((await pages.ask("index", { invoke: "stop_capture" })).ok, true);

  // Three seconds of frames of each source came due; at most a second and a
  // quarter of audio, of both together, was kept for the page. Within each
  // source what is dropped is one run of its oldest frames, so at least one
  // source skips more than a second. (Not necessarily both: a stream whose
  // buffers reached the host late, all at once, carries late timestamps.)
  const longest = Math.max(steps.system.longest, steps.microphone.longest);
  assert.ok(longest >= 1000, `maior salto ${longest} ms: ${JSON.stringify(steps)}`);
  assert.ok(warnings() > warnedBefore, host.stderr());
});
