import { spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

// The gateway as its own process, started as `npm start` starts it, for the
// tests that kill it. It is ready once it logs the address it listens on.

const GATEWAY_DIR = fileURLToPath(new URL("../..", import.meta.url));

export interface GatewayProcess {
  child: ChildProcess;
  url: string;
  lines: string[];
  exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
}

export async function spawnGateway(env: NodeJS.ProcessEnv): Promise<GatewayProcess> {
  const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], {
    cwd: GATEWAY_DIR,
    env: { PATH: process.env.PATH, HOME: process.env.HOME, VELORO_GATEWAY_LISTEN: "127.0.0.1:0", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const lines: string[] = [];
  const exited = once(child, "exit").then(([code, signal]) => ({ code: code as number | null, signal: signal as NodeJS.Signals | null }));
  const url = await new Promise<string>((resolve, reject) => {
    const out = createInterface({ input: child.stdout! });
    const err = createInterface({ input: child.stderr! });
    // The first lines tell why a start failed; a long run's request log is not kept.
    const keep = (line: string) => lines.length < 500 && lines.push(line);
    err.on("line", keep);
    out.on("line", (line) => {
      keep(line);
      try {
        const entry = JSON.parse(line) as { msg?: string; url?: string };
        if (entry.msg === "gateway listening" && entry.url) resolve(entry.url);
      } catch {
        // not a log line
      }
    });
    exited.then(({ code, signal }) => reject(new Error(`gateway exited (${code ?? signal}) before listening:\n${lines.join("\n")}`)));
  });
  return { child, url, lines, exited };
}
