// A private sound server per test, and sounds played into it.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { DIE_WITH_TEST, run, spawnOwned, waitFor } from "./processes.mjs";

// A private PulseAudio daemon: a null sink as the speakers (its monitor is
// what the host captures as system audio) and a null source as the
// microphone. Clients reach it through `env.PULSE_SERVER`. With
// `speakingMicrophone` the microphone is a source over a second null sink's
// monitor instead, so that sound played into that sink is what the
// microphone hears (`playLoop(file, { into: "microphone" })`).
export async function startPulse({ speakingMicrophone = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "veloro-pulse-"));
  const socket = join(dir, "native");
  const daemon = spawnOwned("pulseaudio", [
    "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
    "--realtime=no", "--high-priority=no", "--log-target=stderr", "--log-level=error",
    "-L", "module-null-sink sink_name=alto_falantes rate=48000 channels=2 format=float32le",
    ...(speakingMicrophone
      ? ["-L", "module-null-sink sink_name=boca rate=16000 channels=1 format=s16le",
        "-L", "module-remap-source source_name=microfone master=boca.monitor"]
      : ["-L", "module-null-source source_name=microfone rate=16000 channels=1 format=s16le"]),
    "-L", `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
  ], { env: { ...process.env, XDG_RUNTIME_DIR: dir, HOME: dir }, stdio: ["ignore", "ignore", "pipe"] });
  const exited = new Promise((resolve) => daemon.on("exit", resolve));
  let log = "";
  daemon.stderr.on("data", (c) => (log += c));
  const env = { PULSE_SERVER: `unix:${socket}` };
  await waitFor(async () => {
    if (daemon.exitCode !== null) throw new Error(`pulseaudio saiu: ${log}`);
    try {
      await run("pactl", ["info"], { env: { ...process.env, ...env } });
      return true;
    } catch {
      return false;
    }
  }, { what: "pulseaudio no ar" });
  // The remapped source is the microphone, not the sink's own monitor.
  if (speakingMicrophone) await run("pactl", ["set-default-source", "microfone"], { env: { ...process.env, ...env } });
  const players = [];
  return {
    env,
    // Plays a sound file into the speakers (or the speaking microphone)
    // over and over until stop(). One play that fails (a client refused by
    // a busy server) does not end the loop: the next one starts a moment
    // later.
    playLoop(file, { into = "speakers" } = {}) {
      const device = into === "microphone" ? "boca" : "alto_falantes";
      const player = spawnOwned("sh", ["-c", `while :; do ${DIE_WITH_TEST} paplay --device=${device} "$0" || sleep 0.2; done`, file],
        { env: { ...process.env, ...env }, stdio: "ignore", detached: true });
      players.push(player);
    },
    // Plays a sound file once into the speakers (or the speaking
    // microphone); resolves when it has been played.
    async playOnce(file, { into = "speakers" } = {}) {
      const device = into === "microphone" ? "boca" : "alto_falantes";
      await run("paplay", [`--device=${device}`, file], { env: { ...process.env, ...env } });
    },
    // Whether a client records the microphone (or the speakers' monitor)
    // at this moment: the sign that what is played next is heard.
    async recording({ from = "microphone" } = {}) {
      const name = from === "microphone" ? "microfone" : "alto_falantes.monitor";
      const pactl = async (...args) => (await run("pactl", args, { env: { ...process.env, ...env } })).stdout;
      const index = (await pactl("list", "short", "sources")).split("\n").map((l) => l.split("\t")).find((c) => c[1] === name)?.[0];
      return (await pactl("list", "short", "source-outputs")).split("\n").some((l) => l.split("\t")[1] === index);
    },
    // Plays a sine of `hz` into the speakers until stop().
    playTone(hz) {
      const player = spawnOwned("sh", ["-c",
        `${DIE_WITH_TEST} sox -q -n -r 48000 -c 2 -b 16 -e signed -t raw - synth 60 sine ${hz} vol 0.5 | ` +
        `${DIE_WITH_TEST} pacat --playback --device=alto_falantes --rate=48000 --channels=2 --format=s16le`],
        { env: { ...process.env, ...env }, stdio: "ignore", detached: true });
      players.push(player);
    },
    async stop() {
      for (const p of players) {
        try { process.kill(-p.pid); } catch { /* already gone */ }
      }
      daemon.kill();
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
