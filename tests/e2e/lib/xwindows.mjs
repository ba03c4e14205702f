// Questions to the X server about the host's windows, and input a user
// would give them.
import { runOnDisplay } from "./xserver.mjs";

// The host's top-level windows, by title: id, geometry and map state.
export async function hostWindows(display, pid) {
  const { stdout } = await runOnDisplay(display, "xwininfo", ["-root", "-children"]);
  const windows = [];
  for (const line of stdout.split("\n")) {
    const m = line.match(/^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/);
    if (!m) continue;
    windows.push({ id: m[1], title: m[2], width: +m[3], height: +m[4], x: +m[5], y: +m[6] });
  }
  const owned = [];
  for (const w of windows) {
    try {
      if (pid !== undefined && (await windowPid(display, w.id)) !== pid) continue;
      owned.push({ ...w, mapped: await isMapped(display, w.id) });
    } catch {
      // The window went away between the listing and this question.
    }
  }
  return owned;
}

async function windowPid(display, id) {
  const { stdout } = await runOnDisplay(display, "xprop", ["-id", id, "_NET_WM_PID"]);
  const m = stdout.match(/= (\d+)/);
  return m ? Number(m[1]) : undefined;
}

export async function isMapped(display, id) {
  const { stdout } = await runOnDisplay(display, "xwininfo", ["-id", id]);
  return /Map State: IsViewable/.test(stdout);
}

export async function windowGeometry(display, id) {
  const { stdout } = await runOnDisplay(display, "xwininfo", ["-id", id]);
  const num = (label) => Number(stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height") };
}

// The sizes of the product's icon that the host gives its windows.
export const ICON_SIZES = ["16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"];

// The sizes of the icons the window offers in _NET_WM_ICON, as "WxH",
// smallest first; none when it has no icon.
export async function windowIconSizes(display, id) {
  const { stdout } = await runOnDisplay(display, "xprop", ["-id", id, "_NET_WM_ICON"], { maxBuffer: 64 << 20 });
  return [...stdout.matchAll(/^\s*Icon \((\d+) x (\d+)\):/gm)]
    .sort((a, b) => a[1] - b[1])
    .map((m) => `${m[1]}x${m[2]}`);
}

export async function closeLikeUser(display, id) {
  await runOnDisplay(display, process.env.VELORO_X11_CLOSE, [id]);
}

// "none", "some" or "all": how much of the window takes pointer input.
export async function inputShape(display, id) {
  const { stdout } = await runOnDisplay(display, process.env.VELORO_X11_INPUT_SHAPE, [id]);
  return stdout.trim();
}

// "none", "some" or "all": how much of the window is on screen (its
// bounding shape).
export async function visibleShape(display, id) {
  const { stdout } = await runOnDisplay(display, process.env.VELORO_X11_INPUT_SHAPE, ["--visible", id]);
  return stdout.trim();
}

// Whether a click at the screen point (x, y) goes to the window: its input
// region holds that point.
export async function inputShapeHolds(display, id, px, py) {
  const { stdout } = await runOnDisplay(display, process.env.VELORO_X11_INPUT_SHAPE, [id, String(px), String(py)]);
  return stdout.trim() === "in";
}

// The screen of Xvfb `x` as the user sees it: its colour at (px, py) as [r, g, b].
export async function screenPixels(x) {
  const { stdout } = await runOnDisplay(x.display, "import", ["-window", "root", "-depth", "8", "rgb:-"],
    { encoding: "buffer", maxBuffer: x.width * x.height * 3 + 1024 });
  return (px, py) => {
    const at = (py * x.width + px) * 3;
    return [stdout[at], stdout[at + 1], stdout[at + 2]];
  };
}

export async function xdotool(display, ...args) {
  await runOnDisplay(display, "xdotool", args);
}

// The first key event an X client sees makes GDK reload its keymap, and
// keybinder then releases and takes back every grab it holds: a shortcut
// pressed at that moment slips past it. A tap on a key no shortcut uses gets
// that over with; a command the overlay page sends through the host after it
// reaches the host once its X events are handled.
export async function settleKeyboard(display, pages) {
  await xdotool(display, "key", "Shift_L");
  await pages.ask("index", { invoke: "get_stealth_state" });
}
