// The overlay on a Wayland desktop, through XWayland: a nested Weston (its
// X11 backend, in an Xvfb) runs the host's X windows, and the clicks go to
// Weston's own window on the Xvfb, so they come to the host as Wayland
// pointer events. A click inside a reported region reaches the overlay's
// page.
//
// Debian 12's Weston 10 and XWayland 22.1 leave the overlay's Wayland input
// region whole: neither turns the X input shape into one, so a click beside
// the region there goes to the overlay's surface and is lost rather than
// reaching the window behind. Compositors that read the shape (KWin, Mutter)
// or a newer XWayland pass it through; this one cannot show it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { launch, inputShapeHolds, isMapped, spawnOwned, startXvfb, waitFor, windowGeometry, xdotool } from "./lib/harness.mjs";

const run = promisify(execFile);
const pagesDir = new URL("./pages/click/", import.meta.url).pathname;
let env, x, pages, overlay;

// Weston's window manager puts each X window in a frame of its own: the
// windows are found by title anywhere in the tree, with their place on the
// screen.
async function windowTitled(display, title) {
  const { stdout } = await run("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: display } });
  for (const line of stdout.split("\n")) {
    const m = line.match(/^\s+(0x[0-9a-f]+) "(.*)":/);
    if (m && m[2] === title && (await isMapped(display, m[1]))) return { id: m[1], ...(await windowGeometry(display, m[1])) };
  }
  return null;
}

// Weston in an Xvfb of the same size; the host's display is its XWayland.
async function startWeston(size) {
  const outer = await startXvfb(size);
  const runtime = mkdtempSync(join(tmpdir(), "veloro-weston-"));
  const weston = spawnOwned("weston", [
    "--backend=x11-backend.so", "--xwayland", "--shell=desktop-shell.so", `--socket=veloro-${process.pid}`,
    `--width=${size.width}`, `--height=${size.height}`,
  ], { env: { ...process.env, DISPLAY: outer.display, XDG_RUNTIME_DIR: runtime }, stdio: ["ignore", "ignore", "pipe"] });
  const exited = new Promise((resolve) => weston.on("exit", resolve));
  let log = "";
  weston.stderr.on("data", (c) => (log += c));
  const stop = async () => {
    weston.kill();
    await exited;
    await outer.stop();
    rmSync(runtime, { recursive: true, force: true });
  };
  try {
    const display = await waitFor(() => log.match(/xserver listening on display (:\d+)/)?.[1],
      { what: () => `XWayland do Weston (${log.slice(-400)})` });
    return { display, width: size.width, height: size.height, outer: outer.display, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

before(async () => {
  env = await launch(pagesDir, { startServer: startWeston, width: 1024, height: 700 });
  ({ x, pages } = env);
  await pages.report((r) => r.page === "index" && r.loaded);
  await pages.report((r) => r.page === "login" && r.loaded);
  assert.equal((await pages.ask("index", { invoke: "show_overlay" })).ok, true);
  overlay = await waitFor(() => windowTitled(x.display, "Veloro"), { what: "overlay visível" });
});

after(async () => {
  await env?.stop();
});

// Clicks at (x, y) of Weston's output, through Weston, and answers which page got it.
async function clickAt(px, py) {
  const since = pages.received.length;
  await xdotool(x.outer, "mousemove", String(px), String(py), "click", "1");
  const got = await pages.report((r, i = pages.received.indexOf(r)) => i >= since && r.click);
  return got.page;
}

test("through Weston, a click inside the region reaches the overlay's page", async () => {
  const login = await waitFor(() => windowTitled(x.display, "Entrar no Veloro"), { what: "janela de login" });
  // A region over the sign-in window, in the overlay's page.
  const inside = { x: login.x + 100, y: login.y + 100 };
  const rects = [{ x: inside.x - overlay.x - 20, y: inside.y - overlay.y - 20, w: 40, h: 40 }];
  assert.equal((await pages.ask("index", { invoke: "set_interactive_rects", args: { rects } })).ok, true);
  await waitFor(() => inputShapeHolds(x.display, overlay.id, inside.x, inside.y), { what: "região de entrada" });

  assert.equal(await clickAt(inside.x, inside.y), "index");
});
