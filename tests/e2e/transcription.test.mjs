// The whole road inside the real host: speech played on the speakers is
// captured, conditioned on the overlay page, streamed to the
// speech stand-in and drawn as a transcript line.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { startTestbed } from "../../tools/testbed/src/index.js";
import { launch, startPulse, waitFor } from "./lib/harness.mjs";
import { appSettings, buildAppPages } from "./lib/overlay.mjs";

const run = promisify(execFile);
let work, gateway, pulse, env, pages;

before(async () => {
  work = mkdtempSync(join(tmpdir(), "veloro-transcricao-host-"));
  gateway = await startTestbed({ credential: appSettings().sessionCredential });
  // The application's own pages, built against this run's gateway.
  const dist = join(work, "dist");
  await buildAppPages(dist, gateway);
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
