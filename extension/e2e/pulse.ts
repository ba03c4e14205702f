import { spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { mkdtemp, rm } from "node:fs/promises";
import { join } from "node:path";

// A private PulseAudio daemon whose only sink is a null sink: the browser
// plays into it, and its monitor is what the user would have heard.

export interface Pulse {
  env: { PULSE_SERVER: string };
  // The loudest 100 ms (RMS, full scale 1) of the next `seconds` the speakers play.
  loudestOf(seconds: number): Promise<number>;
  close(): Promise<void>;
}

const RATE = 16_000;

export async function startPulse(dir: string): Promise<Pulse> {
  const own = await mkdtemp(join(dir, "pulse-"));
  const socket = join(own, "native");
  const daemon: ChildProcess = spawn(
    "pulseaudio",
    [
      "-n",
      "--daemonize=no",
      "--exit-idle-time=-1",
      "--disallow-exit",
      "--use-pid-file=no",
      "--realtime=no",
      "--high-priority=no",
      "--log-target=stderr",
      "--log-level=error",
      "-L",
      "module-null-sink sink_name=alto_falantes rate=48000 channels=2",
      "-L",
      `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    ],
    { env: { ...process.env, XDG_RUNTIME_DIR: own, HOME: own }, stdio: ["ignore", "ignore", "ignore"] },
  );
  const env = { PULSE_SERVER: `unix:${socket}` };

  // Resolves once pactl reaches the daemon; a daemon that exits fails it.
  const ready = async () => {
    const deadline = Date.now() + 15_000;
    for (;;) {
      if (daemon.exitCode !== null) throw new Error("o pulseaudio saiu");
      const pactl = spawn("pactl", ["info"], { env: { ...process.env, ...env }, stdio: "ignore" });
      const [code] = (await once(pactl, "exit")) as [number | null];
      if (code === 0) return;
      if (Date.now() > deadline) throw new Error("o pulseaudio não atendeu");
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  await ready();

  return {
    env,
    async loudestOf(seconds) {
      const parec = spawn("parec", ["--device=alto_falantes.monitor", "--format=s16le", `--rate=${RATE}`, "--channels=1", "--raw"], {
        env: { ...process.env, ...env },
        stdio: ["ignore", "pipe", "ignore"],
      });
      const wanted = seconds * RATE * 2;
      const chunks: Buffer[] = [];
      let got = 0;
      for await (const chunk of parec.stdout!) {
        chunks.push(chunk as Buffer);
        got += (chunk as Buffer).length;
        if (got >= wanted) break;
      }
      parec.kill();
      const pcm = Buffer.concat(chunks).subarray(0, wanted);
      let loudest = 0;
      const block = RATE / 10;
      for (let start = 0; start + block <= pcm.length / 2; start += block) {
        let sum = 0;
        for (let i = start; i < start + block; i++) sum += (pcm.readInt16LE(2 * i) / 32768) ** 2;
        loudest = Math.max(loudest, Math.sqrt(sum / block));
      }
      return loudest;
    },
    async close() {
      if (daemon.exitCode === null) {
        daemon.kill();
        await once(daemon, "exit");
      }
      await rm(own, { recursive: true, force: true });
    },
  };
}
