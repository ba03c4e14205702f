// A live round against the idle application in the same run, on the real
// overlay page built against our gateway, both sources capturing from
// a private PulseAudio while speech plays on its speakers and the page
// transcribing them: first the page's transcription with nothing painted,
// then the panel's first seconds on screen, then the round as a user starts
// it with the play button, with its first notice and once that is dismissed.
// All of it on a 1920x1080 X server and again on a 1280x800 one: what a round
// costs should not grow with the monitor; then on the 1920x1080 one with a
// compositing manager, where the host draws its frames with OpenGL, as a
// desktop with effects has it. CPU counts the whole application
// (the host and its WebKit processes) over VELORO_BENCH_SECONDS (15 s unless
// set) each, after a few seconds of warm-up.
//
// Press delay: from a click sent on the panel in its first second on screen
// to the page's pointerdown, on the wall clock (xdotool's start included).
//
// Delivery delay: for every frame, its arrival at the page's listeners (on the
// page's clock) minus its capture timestamp put on that clock by the host's
// record of the capture's start instant.
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { launch, startPulse, waitFor } from "../tests/e2e/lib/harness.mjs";
import { appPagesOnTestbed, overlayDriver } from "../tests/e2e/lib/overlay.mjs";
import { measureTreeCpu, settle } from "./cpu_use.mjs";

const run = promisify(execFile);
const seconds = Number(process.env.VELORO_BENCH_SECONDS ?? 15);
const devicePeriodMs = 100; // the capture's fragment on PulseAudio
const warmUpSeconds = 3;
const panelSeconds = 6;

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const shares = (byProcess) =>
  Object.entries(byProcess).sort(([, a], [, b]) => b - a).map(([name, v]) => `${name} ${v.toFixed(2)}`).join(", ");

function report(what, use, idle) {
  console.log(`${what}: ${use.total.toFixed(2)} % of one core (${shares(use.byProcess)}), ${Math.round(use.wakeUpsPerSecond)} wake-ups/s`);
  if (use === idle) return;
  console.log(`  ratio to idle: ${(use.total / Math.max(idle.total, 0.01)).toFixed(2)}; above idle: ${(use.total - idle.total).toFixed(2)} % of one core`);
}

function captureStartOnWallClock(stderr) {
  const starts = [...stderr.matchAll(/timestamps dos quadros contam de ([\d.]+) ms/g)];
  if (starts.length === 0) throw new Error("o host não registrou o início da captura");
  return Number(starts.at(-1)[1]);
}

const screens = [{ width: 1920, height: 1080 }, { width: 1280, height: 800 }, { width: 1920, height: 1080, compositor: true }];

const { work, gateway, dist } = await appPagesOnTestbed("veloro-bench-rodada-");
let pulse;
try {
  const speech = join(work, "fala.wav");
  await run("espeak-ng", ["-v", "pt-br", "-w", speech, "Bom dia a todos, vamos começar a reunião de planejamento do trimestre."]);
  pulse = await startPulse();
  pulse.playLoop(speech);
  const rounds = [];
  for (const screen of screens) rounds.push(await onScreen(screen, dist));
  const [large, small, composited] = rounds;
  console.log(`live round ${screens[0].width}x${screens[0].height} against ${screens[1].width}x${screens[1].height}: ` +
    `${(large.total / Math.max(small.total, 0.01)).toFixed(2)}x`);
  console.log(`live round ${screens[0].width}x${screens[0].height} with a compositing manager against without: ` +
    `${(composited.total / Math.max(large.total, 0.01)).toFixed(2)}x`);
} finally {
  await pulse?.stop();
  await gateway.close();
  rmSync(work, { recursive: true, force: true });
}

// One application on an X server of the given size, from start to a round
// with its notice dismissed; returns the live round's use.
async function onScreen({ width, height, compositor = false }, dist) {
  console.log(`== ${width}x${height}${compositor ? " with xcompmgr" : ""}, load average ${(await run("cat", ["/proc/loadavg"])).stdout.split(" ").slice(0, 3).join(" ")}`);
  const env = await launch(dist, {
    width,
    height,
    extraEnv: { ...pulse.env, VELORO_LOG: "veloro_desktop::audio_bridge=debug" },
    driveAll: true,
    compositor,
  });
  try {
    const { pages, host, x } = env;
    const overlay = overlayDriver(x, pages, () => host.proc.pid);
    await overlay.window();
    await settle(host.proc.pid);

    const idle = await measureTreeCpu(host.proc.pid, seconds);
    report("application idle (baseline)", idle, idle);

    // What the frames cost: the page's transcription controller started on its
    // own while the capture warning still covers the panel, so the transcript
    // is written but nothing is painted.
    let starts = 0;
    const captureStarted = () => waitFor(() => [...host.stderr().matchAll(/timestamps dos quadros contam de/g)].length > starts,
      { what: "captura iniciada" });
    const started = await pages.ask("index", { call: ["__veloroStt", "start"] }, 30000);
    if (!started.ok) throw new Error(`a transcrição não começou: ${JSON.stringify(started)}`);
    await captureStarted();
    starts += 1;
    await measureRound("transcription of both sources, panel not shown", idle);
    await pages.ask("index", { call: ["__veloroStt", "stop"] });

    // The panel's first showing, before any round: the first clicks a user
    // makes on it (the settings opened and closed), then what it costs while
    // nothing moves on it but the page's refresh tick.
    await overlay.acknowledgeWarning();
    const delays = [];
    for (let i = 0; i < 2; i++) delays.push((await overlay.click("#settings-toggle")).pressDelayMs);
    console.log(`the panel's first clicks, sent to the page's pointerdown: ${delays.map((d) => `${d} ms`).join(", ")}`);
    report(`the panel's first ${panelSeconds} s on screen`, await measureTreeCpu(host.proc.pid, panelSeconds), idle);

    // The round as a user starts it, with everything the page shows meanwhile.
    await overlay.click("#session-toggle");
    await waitFor(async () => (await overlay.query("#session-toggle.session-toggle--recording")) !== null, { what: "rodada gravando" });
    await captureStarted();
    const live = await measureRound("live round from the play button, both sources transcribed", idle);
    // The first round's notice pulses two buttons until the user dismisses it.
    await overlay.click('[data-action="dispensar-mic-aviso"]');
    await waitFor(async () => (await overlay.query(".attention-pulse")) === null, { what: "aviso dispensado" });
    await measureRound("the same round once its notice is dismissed", idle);
    await waitFor(async () => /fala detectada/.test((await pages.ask("index", { text: "#transcript-body" })).value ?? ""),
      { timeoutMs: 30000, what: "uma linha transcrita" });
    await overlay.click("#session-toggle");
    return live;

    // Each stretch starts once the round has run for a few seconds: a meeting
    // lasts an hour, and what it costs is the steady state, not the opening of
    // the speech sockets and the first compilation of the page's audio path.
    async function measureRound(what, baseline) {
      await measureTreeCpu(host.proc.pid, warmUpSeconds);
      await pages.ask("index", { probe: "audio://frame" });
      const use = await measureTreeCpu(host.proc.pid, seconds);
      const lags = (await pages.ask("index", { probeLags: "audio://frame" })).value;
      report(what, use, baseline);
      const start = captureStartOnWallClock(host.stderr());
      const frameDelays = lags.map((lag) => lag - start).sort((a, b) => a - b);
      console.log(
        `  delivery, capture to the page's listeners, ${frameDelays.length} frames: p50 ${percentile(frameDelays, 50).toFixed(1)} ms, ` +
          `p99 ${percentile(frameDelays, 99).toFixed(1)} ms (device period ${devicePeriodMs} ms)`,
      );
      return use;
    }
  } finally {
    await env.stop();
  }
}
