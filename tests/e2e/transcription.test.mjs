// The whole road inside the real host: speech played on the speakers is
// captured, conditioned on the overlay page, streamed to the
// speech stand-in and drawn as a transcript line.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { launch, startPulse, waitFor } from "./lib/harness.mjs";
import { appPagesOnTestbed } from "./lib/overlay.mjs";

const run = promisify(execFile);
let work, dist, gateway, pulse, env, pages;

before(async () => {
  ({ work, gateway, dist } = await appPagesOnTestbed("veloro-transcricao-host-"));
  const speech = join(work, "fala.wav");
  await run("espeak-ng", ["-v", "pt-br", "-w", speech, "Bom dia a todos, vamos começar a reunião de planejamento."]);
  pulse = await startPulse();
  env = await launch(dist, { extraEnv: pulse.env, driveAll: true });
  ({ pages } = env);
  pulse.playLoop(speech);
});

after(async () => {
  await env?.stop();
  await pulse?.stop();
  await gateway?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

test("speech from the speakers becomes a line of theirs on the overlay page", async () => {
  const started = await pages.ask("index", { call: ["__veloroStt", "start"] }, 30000);
  assert.equal(started.ok, true, JSON.stringify(started));
  const text = await waitFor(async () => {
    const body = await pages.ask("index", { text: "#transcript-body" });
    return /fala detectada/.test(body.value ?? "") ? body.value : null;
  }, { timeoutMs: 45000, what: "uma linha transcrita" });
  assert.match(text, /eles/);
  assert.equal((await pages.ask("index", { call: ["__veloroStt", "stop"] })).ok, true);
});
