// The host process under test, and the whole rig a test of it starts: X,
// the pages and the host, torn down in order.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { groupRunning, spawnOwned, waitFor } from "./processes.mjs";
import { startXvfb } from "./xserver.mjs";
import { startCompositor } from "./compositor.mjs";
import { startPageServer } from "./pageServer.mjs";

export function startHost(binary, display, extraEnv = {}, prepareHome = () => {}, keepHome = undefined) {
  const home = keepHome ?? mkdtempSync(join(tmpdir(), "veloro-e2e-"));
  prepareHome(home);
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
    ...extraEnv,
  };
  // A process group of its own, which its WebKit processes join: they outlive
  // it for a moment and write into its home meanwhile (the shader cache).
  const proc = spawnOwned(binary, [], { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  let stderr = "";
  proc.stderr.on("data", (c) => (stderr += c));
  proc.stdout.on("data", () => {});
  const exited = new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal })));
  return {
    proc,
    exited,
    stderr: () => stderr,
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGTERM");
      await exited;
    },
    // Waits for the last process of the host's group and removes its home.
    // The session bus the host autolaunched on the X display, whose launcher
    // is one of them, lasts as long as that X server: stop it first.
    async gone() {
      await waitFor(() => !groupRunning(proc.pid), { what: "o fim dos processos do host" });
      if (!keepHome) rmSync(home, { recursive: true, force: true });
    },
  };
}

// Xvfb (with a compositing manager if asked), the test's pages on the
// development port and the host, wired so that a host that dies fails every
// pending wait at once with its standard error.
export async function launch(pagesDir, {
  width = 1280, height = 800, extraEnv = {}, prepareHome, home, binary = process.env.VELORO_HOST_DEVSERVER,
  driveAll = false, compositor = false,
} = {}) {
  const x = await startXvfb({ width, height });
  let manager, pages, host;
  try {
    if (compositor) manager = await startCompositor(x.display);
    pages = await startPageServer(pagesDir, { driveAll });
    host = startHost(binary, x.display, extraEnv, prepareHome, home);
  } catch (error) {
    await pages?.stop();
    await manager?.stop();
    await x.stop();
    throw error;
  }
  let stopping = false;
  host.exited.then(({ code, signal }) => {
    if (!stopping) pages.breakWith(new Error(`o host saiu (${code ?? signal}):\n${host.stderr()}`));
  });
  return {
    x,
    pages,
    host,
    async stop() {
      stopping = true;
      await host.stop();
      await pages.stop();
      await manager?.stop();
      await x.stop();
      await host.gone();
    },
  };
}
