// A whole round in the real host with the application's pages: play, speech
// on the speakers transcribed, pause and resume, end into the history; then
// a round cut short by a crash, which the next start files.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { startHost, startPageServer, startPulse, startXvfb, waitFor } from "./lib/harness.mjs";
import { appPagesOnTestbed, overlayDriver } from "./lib/overlay.mjs";

const run = promisify(execFile);
let work, dist, home, gateway, pulse, x, pages, host, overlay;

const startApp = () => {
  host = startHost(process.env.VELORO_HOST_DEVSERVER, x.display, pulse.env, undefined, home);
};

before(async () => {
  ({ work, gateway, dist } = await appPagesOnTestbed("veloro-rodada-host-"));
  home = join(work, "home");
  const said = join(work, "fala.wav");
  const speech = join(work, "fala-com-pausa.wav");
  await run("espeak-ng", ["-v", "pt-br", "-w", said, "Bom dia a todos, vamos começar a reunião de planejamento do trimestre agora."]);
  // People pause between sentences; that is where an utterance ends.
  await run("sox", [said, speech, "pad", "0", "1.5"]);
  pulse = await startPulse();
  x = await startXvfb();
  pages = await startPageServer(dist, { driveAll: true });
  startApp();
  overlay = overlayDriver(x, pages, () => host.proc.pid);
  pulse.playLoop(speech);
});

after(async () => {
  await host?.stop();
  await pages?.stop();
  await x?.stop();
  // The host's web processes write into its home until the last one ends.
  await host?.gone();
  pulse?.stop();
  await gateway?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const storage = async (key) => (await pages.ask("index", { storageGet: key })).value;
const history = async () => JSON.parse((await storage("veloro.history")) ?? "[]");
const timerSeconds = async () => {
  const [h, m, s] = (await pages.ask("index", { text: "#session-timer" })).value.split(":").map(Number);
  return h * 3600 + m * 60 + s;
};
// Enough of their speech for a round worth filing (120 characters, 15 words).
const enoughSaid = () => waitFor(async () => {
  const text = (await pages.ask("index", { call: ["__veloroStt", "rollingTranscript"] })).value ?? "";
  return text.length >= 120 && text.split(/\s+/).length >= 15;
}, { timeoutMs: 60000, what: "transcrição suficiente" });
const theirLine = () => waitFor(async () => /eles/.test((await pages.ask("index", { text: "#transcript-body" })).value ?? ""),
  { timeoutMs: 45000, what: "uma linha deles" });

test("a round: play, their speech on the overlay, pause and resume keep the time, end files it", async () => {
  await overlay.window();
  await overlay.acknowledgeWarning();
  await overlay.click("#session-toggle");
  await theirLine();

  await overlay.click("#session-toggle");
  await waitFor(async () => (await overlay.query("#session-toggle.session-toggle--paused")) !== null, { what: "rodada pausada" });
  const atPause = await timerSeconds();
  // The pause must outlast a timer tick to show that it is not counted.
  const pausedSince = Date.now();
  await waitFor(async () => Date.now() - pausedSince > 2500, { what: "pausa de 2,5 s" });
  assert.equal(await timerSeconds(), atPause);
  await overlay.click("#session-toggle");
  await waitFor(async () => (await overlay.query("#session-toggle.session-toggle--recording")) !== null, { what: "rodada retomada" });
  assert.ok((await timerSeconds()) - atPause <= 1, "o tempo da pausa não conta");

  await enoughSaid();
  await overlay.click("#session-end");
  const saved = await waitFor(async () => (await history()).at(-1), { what: "rodada no histórico" });
  assert.match(saved.text, /eles: /);
  assert.equal(saved.chars, saved.text.length);
});

test("a crash in the middle of a round loses nothing said before the last live save", async () => {
  await overlay.click("#session-toggle");
  await theirLine();
  const live = await waitFor(async () => {
    const record = JSON.parse((await storage("veloro.transcript.live")) ?? "null");
    return record?.text?.length >= 40 ? record : null;
  }, { timeoutMs: 30000, what: "cópia ao vivo" });
  const before = (await history()).length;

  host.proc.kill("SIGKILL");
  await host.exited;
  startApp();
  await overlay.window();
  const recovered = await waitFor(async () => {
    const entries = await history();
    return entries.length > before ? entries.at(-1) : null;
  }, { what: "rodada recuperada" });
  assert.ok(recovered.text.startsWith(live.text), `${recovered.text} / ${live.text}`);
  assert.equal(await storage("veloro.transcript.live"), null);
});
