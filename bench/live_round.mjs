// A live round as a user runs it, against the idle application in the same
// run: the real overlay page built against the local gateway, its play button
// clicked, both sources capturing from a private PulseAudio while speech
// plays on its speakers, and the page transcribing them. CPU counts the whole application (the host and
// its WebKit processes) over VELORO_BENCH_SECONDS (15 s unless set) each.
//
// Delivery delay: for every frame, its arrival at the page's listeners (on the
// page's clock) minus its capture timestamp put on that clock by the host's
// record of the capture's start instant.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { startLocalGateway } from "../tools/local-gateway/src/server.js";
import { launch, startPulse, waitFor } from "../tests/e2e/lib/harness.mjs";
import { appSettings, buildAppPages, overlayDriver } from "../tests/e2e/lib/overlay.mjs";
import { measureTreeCpu, settle } from "./cpu_use.mjs";

const run = promisify(execFile);
const seconds = Number(process.env.VELORO_BENCH_SECONDS ?? 15);
const devicePeriodMs = 10;

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const shares = (byProcess) =>
  Object.entries(byProcess).sort(([, a], [, b]) => b - a).map(([name, v]) => `${name} ${v.toFixed(2)}`).join(", ");

function captureStartOnWallClock(stderr) {
  const starts = [...stderr.matchAll(/timestamps dos quadros contam de ([\d.]+) ms/g)];
  if (starts.length === 0) throw new Error("o host não registrou o início da captura");
  return Number(starts.at(-1)[1]);
}

const work = mkdtempSync(join(tmpdir(), "veloro-bench-rodada-"));
const gateway = await startLocalGateway({ port: 0, credential: appSettings().sessionCredential });
let pulse, env;
try {
  const dist = join(work, "dist");
  await buildAppPages(dist, gateway);
  const speech = join(work, "fala.wav");
  await run("espeak-ng", ["-v", "pt-br", "-w", speech, "Bom dia a todos, vamos começar a reunião de planejamento do trimestre."]);
  pulse = await startPulse();
  env = await launch(dist, {
    extraEnv: { ...pulse.env, VELORO_LOG: "veloro_desktop::audio_bridge=debug" },
    driveAll: true,
  });
  const { pages, host, x } = env;
  const overlay = overlayDriver(x, pages, () => host.proc.pid);
  await overlay.window();
  await overlay.acknowledgeWarning();
  pulse.playLoop(speech);
  await settle(host.proc.pid);

  const idle = await measureTreeCpu(host.proc.pid, seconds);
  await overlay.click("#session-toggle");
  await waitFor(async () => (await overlay.query("#session-toggle.session-toggle--recording")) !== null, { what: "rodada gravando" });
  // Frames flow once the page has asked for capture, which the host records.
  await waitFor(() => /timestamps dos quadros contam de/.test(host.stderr()), { what: "captura iniciada" });
  await pages.ask("index", { probe: "audio://frame" });
  const live = await measureTreeCpu(host.proc.pid, seconds);
  const lags = (await pages.ask("index", { probeLags: "audio://frame" })).value;
  await waitFor(async () => /fala detectada/.test((await pages.ask("index", { text: "#transcript-body" })).value ?? ""),
    { timeoutMs: 30000, what: "uma linha transcrita" });
  await overlay.click("#session-toggle");

  const start = captureStartOnWallClock(host.stderr());
  const delays = lags.map((lag) => lag - start).sort((a, b) => a - b);
  console.log(`application idle (baseline): ${idle.total.toFixed(2)} % of one core (${shares(idle.byProcess)})`);
  console.log(`live round, both sources transcribed: ${live.total.toFixed(2)} % of one core (${shares(live.byProcess)})`);
  console.log(`ratio live/idle: ${(live.total / Math.max(idle.total, 0.01)).toFixed(2)}; above idle: ${(live.total - idle.total).toFixed(2)} % of one core`);
  console.log(
    `delivery, capture to the page's listeners, ${delays.length} frames: p50 ${percentile(delays, 50).toFixed(1)} ms, ` +
      `p99 ${percentile(delays, 99).toFixed(1)} ms (device period ${devicePeriodMs} ms)`,
  );
} finally {
  await env?.stop();
  await pulse?.stop();
  await gateway.close();
  rmSync(work, { recursive: true, force: true });
}
