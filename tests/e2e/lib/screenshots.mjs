// Screenshots a person looks at after a run, saved only when
// VELORO_E2E_SCREENSHOTS names a folder for them.
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { run, waitFor } from "./processes.mjs";
import { xdotool } from "./xwindows.mjs";

function shotFile(name) {
  const dir = process.env.VELORO_E2E_SCREENSHOTS;
  if (!dir) return null;
  mkdirSync(dir, { recursive: true });
  return join(dir, name);
}

// The whole screen as it is now.
export async function saveScreen(display, name) {
  const file = shotFile(name);
  if (file) await run("import", ["-window", "root", file], { env: { ...process.env, DISPLAY: display } });
}

// One window, raised, once two captures in a row agree and it shows more
// than one colour: a page still painting is not what the user sees.
export async function saveWindow(display, window, name) {
  const file = shotFile(name);
  if (!file) return;
  const env = { ...process.env, DISPLAY: display };
  const capture = async () => {
    await run("import", ["-window", "root", "-crop", `${window.width}x${window.height}+${window.x}+${window.y}`, file], { env });
    return readFileSync(file);
  };
  await xdotool(display, "windowraise", window.id);
  let last = await capture();
  await waitFor(async () => {
    await new Promise((r) => setTimeout(r, 500));
    const now = await capture();
    const { stdout } = await run("identify", ["-format", "%k", file], { env });
    const settled = now.equals(last) && Number(stdout) > 1;
    last = now;
    return settled;
  }, { what: `${name} pintada` });
}
