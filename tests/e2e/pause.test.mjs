// A pause in the middle of their speech, in the real host with the
// application's pages: the round is paused before the provider has heard
// the silence it waits for to end the utterance, so only the stream's close
// (CloseStream, the provider's flush) can bring that utterance's final back.
// It must be in the transcript, as the provider sent it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { launch, saveScreen, startPulse, waitFor } from "./lib/harness.mjs";
import { appPagesOnTestbed, overlayDriver } from "./lib/overlay.mjs";

const run = promisify(execFile);
// One long stretch of speech without a stop in it: no pause long enough for
// the provider's end-pointing until well after the round is paused.
const SPOKEN = "bom dia a todos vamos começar a reunião de planejamento do trimestre e revisar os números de vendas " +
  "de cada região antes de falar do orçamento do próximo ano e das contratações previstas para o segundo semestre";
let work, dist, gateway, pulse, env, pages, overlay, speech;

before(async () => {
  ({ work, gateway, dist } = await appPagesOnTestbed("veloro-pausa-host-"));
  speech = join(work, "fala.wav");
  await run("espeak-ng", ["-v", "pt-br", "-w", speech, SPOKEN]);
  pulse = await startPulse();
  // Xvfb has no GPU: the screenshot needs WebKit's software path.
  env = await launch(dist, { extraEnv: { ...pulse.env, WEBKIT_DISABLE_COMPOSITING_MODE: "1" }, driveAll: true });
  ({ pages } = env);
  overlay = overlayDriver(env.x, pages, () => env.host.proc.pid);
});

after(async () => {
  await env?.stop();
  await pulse?.stop();
  await gateway?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const screenshot = (name) => saveScreen(env.x.display, name);

const transcript = async () => (await pages.ask("index", { text: "#transcript-body" })).value ?? "";
const finalsOf = (connection) => connection.sent.filter((m) => m.type === "Results" && m.is_final);

test("a pause before the end of an utterance keeps that utterance's final in the transcript", async () => {
  await overlay.window();
  await overlay.acknowledgeWarning();
  await overlay.click("#session-toggle");
  await waitFor(async () => (await overlay.query("#session-toggle.session-toggle--recording")) !== null, { what: "rodada gravando" });
  // Both sources' streams are open before anything is said.
  await waitFor(async () => gateway.speech.connections.length >= 2, { timeoutMs: 30000, what: "as duas transcrições abertas" });
  const playing = pulse.playOnce(speech);
  playing.catch(() => {});

  // Their speech is being heard: an interim line of theirs, still open.
  await waitFor(async () => /eles \[fala detectada — [\d,]+ s…\]/.test(await transcript()), { timeoutMs: 45000, what: "uma linha deles em andamento" });
  const heard = gateway.speech.connections.find((c) => c.sent.some((m) => m.type === "Results"));
  assert.ok(heard, "a transcrição que ouviu a fala");
  assert.deepEqual(finalsOf(heard), [], "a fala ainda não terminou");

  // Held across a tick of the timer it shows: the press still pauses.
  const timer = async () => (await pages.ask("index", { text: "#session-timer" })).value;
  await overlay.click("#session-toggle", {
    whilePressed: async () => {
      const pressedAt = await timer();
      await waitFor(async () => (await timer()) !== pressedAt, { what: `o cronômetro depois de ${pressedAt}` });
    },
  });
  await waitFor(async () => (await overlay.query("#session-toggle.session-toggle--paused")) !== null, { what: "rodada pausada" });
  // The provider flushed what it held, summed up and closed.
  assert.deepEqual(await heard.waitForClose(), { code: 1000, reason: "" });
  assert.equal(heard.sent.at(-1).type, "Metadata");
  const finals = finalsOf(heard);
  assert.equal(finals.length, 1, JSON.stringify(finals));
  // Not ended by the provider's end-pointing: the pause came first.
  assert.equal(finals[0].speech_final, false);
  const last = finals[0].channel.alternatives[0].transcript;
  assert.doesNotMatch(last, /…/);

  const line = `eles ${last}`;
  await waitFor(async () => (await transcript()).includes(line), { what: `a última fala na transcrição (${line})` });
  const rolling = (await pages.ask("index", { call: ["__veloroStt", "rollingTranscript"] })).value ?? "";
  assert.ok(rolling.split("\n").includes(`eles: ${last}`), rolling);
  await screenshot("pausa-com-a-ultima-fala.png");
});
