// A compositing manager on a test's display.
import { spawnOwned, waitFor } from "./processes.mjs";
import { runOnDisplay } from "./xserver.mjs";

// Whether a compositing manager holds the screen's selection.
export async function compositorRuns(display) {
  const { stdout } = await runOnDisplay(display, process.env.VELORO_X11_INPUT_SHAPE, ["--compositor"]);
  return stdout.trim() === "yes";
}

// A compositing manager on the display, as a desktop runs one: windows then
// reach the screen through it, blended by their alpha. Resolves once it
// holds the screen, so a host started next finds it.
export async function startCompositor(display) {
  const proc = spawnOwned("xcompmgr", [], { env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  proc.stderr.on("data", (c) => (stderr += c));
  const exited = new Promise((resolve) => proc.on("exit", resolve));
  const stop = async () => {
    proc.kill();
    await exited;
  };
  try {
    // One that gave up says why at once, instead of being waited for.
    await waitFor(async () => {
      if (proc.exitCode !== null || proc.signalCode !== null) {
        throw new Error(`o xcompmgr saiu (${proc.exitCode ?? proc.signalCode}): ${stderr}`);
      }
      return compositorRuns(display);
    }, { what: () => `gerenciador de composição (xcompmgr rodando; disse: ${stderr.trim() || "nada"})` });
  } catch (error) {
    await stop();
    throw error;
  }
  return { stop };
}
