// The application's own pages in the real host under Xvfb: sign-in leads to
// the overlay, whose capture-exclusion warning (X11 has no exclusion) comes
// first; then the panel takes clicks and the rest of the screen does not.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { startLocalGateway } from "../../tools/local-gateway/src/server.js";
import { hostWindows, inputShape, launch, waitFor, xdotool } from "./lib/harness.mjs";

const run = promisify(execFile);
const root = new URL("../../", import.meta.url).pathname;
const SCREEN = { width: 1280, height: 800 };
let work, gateway, env, x, pages, host, behind;

before(async () => {
  work = mkdtempSync(join(tmpdir(), "veloro-overlay-host-"));
  const settings = JSON.parse(readFileSync(join(root, "config/settings.json"), "utf8"));
  gateway = await startLocalGateway({ port: 0, credential: settings.sessionCredential });
  const dist = join(work, "dist");
  await run(process.execPath, [join(root, "ui/node_modules/vite/bin/vite.js"), "build", "--outDir", dist, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: join(root, "ui"),
    env: { ...process.env, VELORO_GATEWAY_BASE_URL: gateway.baseUrl, VELORO_STT_STREAMING_URL: gateway.sttUrl },
  });
  env = await launch(dist, { ...SCREEN, driveAll: true });
  ({ x, pages, host } = env);
});

after(async () => {
  behind?.kill();
  await env?.stop();
  await gateway?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const overlayWindow = async () => (await hostWindows(x.display, host.proc.pid)).find((w) => w.title === "Veloro");
const query = async (selector) => (await pages.ask("index", { query: selector })).value;
const centre = (r) => [String(Math.round(r.x + r.width / 2)), String(Math.round(r.y + r.height / 2))];

// Points at (px, py), waits until the overlay's input shape has followed the
// pointer (the whole window over a region, nothing elsewhere), and clicks.
async function clickWhenShape(overlayId, [px, py], shape) {
  await xdotool(x.display, "mousemove", px, py);
  await waitFor(async () => (await inputShape(x.display, overlayId)) === shape, { what: `região de entrada ${shape}` });
  await xdotool(x.display, "click", "1");
}

// An ordinary application window below the overlay that tells when it is clicked.
function startWindowBelow() {
  const proc = spawn("xev", ["-geometry", "300x200+40+560", "-name", "atras", "-event", "button"], {
    env: { ...process.env, DISPLAY: x.display },
    stdio: ["ignore", "pipe", "ignore"],
  });
  let out = "";
  proc.stdout.on("data", (c) => (out += c));
  return { proc, presses: () => (out.match(/ButtonPress/g) ?? []).length, kill: () => proc.kill() };
}

test("after sign-in the overlay appears with the warning alone, then the panel, which takes clicks while the rest of the screen passes them through", async () => {
  // The sign-in page signs in against the local gateway and closes itself.
  const overlay = await waitFor(async () => {
    const w = await overlayWindow();
    return w?.mapped ? w : null;
  }, { timeoutMs: 30000, what: "overlay mapeado" });
  await waitFor(async () => !(await hostWindows(x.display, host.proc.pid)).some((w) => w.title === "Entrar no Veloro"),
    { what: "login fechada" });

  const banner = await waitFor(async () => {
    const b = await query("#stealth-banner");
    return b && !b.hidden ? b : null;
  }, { what: "aviso de captura" });
  assert.ok(banner.width <= 560);
  assert.equal((await query("#overlay-stack")).hidden, true);
  await clickWhenShape(overlay.id, centre(await query("#stealth-banner-ack")), "all");
  await waitFor(async () => !(await query("#overlay-stack")).hidden, { what: "painel à mostra" });
  assert.equal((await query("#stealth-banner")).hidden, true);

  // The panel, 24 px from the right edge on a first run.
  const stack = await query("#overlay-stack");
  assert.deepEqual([stack.x, stack.y, stack.width], [SCREEN.width - 396, 20, 372]);

  // A click on the panel's settings button reaches the page.
  await clickWhenShape(overlay.id, centre(await query("#settings-toggle")), "all");
  await waitFor(async () => !(await query("#settings-panel")).hidden, { what: "ajustes abertos" });

  const shots = process.env.VELORO_E2E_SCREENSHOTS;
  if (shots) {
    mkdirSync(shots, { recursive: true });
    await run("import", ["-window", "root", join(shots, "overlay.png")], { env: { ...process.env, DISPLAY: x.display } });
  }

  // A click elsewhere reaches the application below.
  behind = startWindowBelow();
  await waitFor(async () => (await hostWindows(x.display)).some((w) => w.title === "atras" && w.mapped), { what: "janela de trás" });
  await clickWhenShape(overlay.id, ["190", "660"], "none");
  await waitFor(() => behind.presses() > 0, { what: "clique na janela de trás" });
  assert.equal((await query("#settings-panel")).hidden, false);
});
