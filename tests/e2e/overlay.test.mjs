// The application's own pages in the real host under Xvfb: sign-in leads to
// the overlay, whose capture-exclusion warning (X11 has no exclusion) comes
// first; then the panel takes clicks and the rest of the screen does not.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import { hostWindows, launch, saveScreen, waitFor } from "./lib/harness.mjs";
import { appPagesOnTestbed, overlayDriver } from "./lib/overlay.mjs";

const SCREEN = { width: 1280, height: 800 };
let work, dist, gateway, env, x, pages, host, behind;

before(async () => {
  ({ work, gateway, dist } = await appPagesOnTestbed("veloro-overlay-host-"));
  // Xvfb has no GPU, and WebKit's accelerated compositing then leaves the
  // screen black: the screenshot below is taken with its software path.
  env = await launch(dist, { ...SCREEN, driveAll: true, extraEnv: { WEBKIT_DISABLE_COMPOSITING_MODE: "1" } });
  ({ x, pages, host } = env);
});

after(async () => {
  behind?.kill();
  await env?.stop();
  await gateway?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const screenshot = (name) => saveScreen(x.display, name);

// An ordinary application window below the overlay that tells when it is clicked.
function startWindowBelow() {
  const proc = spawn("xev", ["-geometry", "300x200+40+560", "-name", "atras", "-event", "button"], {
    env: { ...process.env, DISPLAY: x.display },
    stdio: ["ignore", "pipe", "ignore"],
  });
  let out = "";
  proc.stdout.on("data", (c) => (out += c));
  return { presses: () => (out.match(/ButtonPress/g) ?? []).length, kill: () => proc.kill() };
}

test("after sign-in the overlay appears with the warning alone, then the panel, which takes clicks while the rest of the screen passes them through", async () => {
  const overlay = overlayDriver(x, pages, () => host.proc.pid);
  // The sign-in page signs in against our gateway and closes itself.
  await overlay.window();
  await waitFor(async () => !(await hostWindows(x.display, host.proc.pid)).some((w) => w.title === "Entrar no Veloro"),
    { what: "login fechada" });

  // "stealth-ready" went out before the page listened: the page asked for
  // the state, and X11's "unsupported" shows as an error, in the banner, the
  // footer and the host's log.
  await waitFor(async () => (await overlay.query("#stealth-banner"))?.hidden === false, { what: "aviso de captura" });
  const banner = await overlay.query("#stealth-banner");
  assert.ok(banner.width <= 560, JSON.stringify(banner));
  assert.equal((await pages.ask("index", { invoke: "get_stealth_state" })).value, "unsupported");
  assert.equal((await pages.ask("index", { attr: ["#stealth-banner", "data-severity"] })).value, "error");
  assert.match((await pages.ask("index", { text: "#stealth-banner-text" })).value, /^No Linux \(X11 e Wayland\) não há como esconder uma janela das capturas/);
  assert.equal((await pages.ask("index", { text: "#share-status" })).value, "VISÍVEL no share");
  assert.match(host.stderr(), /WARN.*exclusão de captura indisponível neste sistema: a janela 'overlay' aparece em capturas/i);
  assert.doesNotMatch(host.stderr(), /stealth aplicado/);
  await screenshot("overlay-warning.png");
  assert.equal((await overlay.query("#overlay-stack")).hidden, true);
  await overlay.acknowledgeWarning();
  assert.equal((await overlay.query("#stealth-banner")).hidden, true);

  // The panel, 24 px from the right edge on a first run.
  const stack = await overlay.query("#overlay-stack");
  assert.deepEqual([stack.x, stack.y, stack.width], [SCREEN.width - 396, 20, 372]);

  // A machine without a graphics device draws the panel's glass without its
  // backdrop filter.
  const software = (await pages.ask("index", { invoke: "is_software_rendering" })).value;
  if (!existsSync("/dev/dri")) assert.equal(software, true);
  let backdrop;
  await waitFor(async () => {
    backdrop = (await pages.ask("index", { style: ["#main-panel", "backdrop-filter"] })).value;
    return software ? backdrop === "none" : /blur\(20px\)/.test(backdrop);
  }, { what: () => `filtro do vidro (${backdrop})` });

  // A click on the panel's settings button reaches the page.
  await overlay.click("#settings-toggle");
  await waitFor(async () => !(await overlay.query("#settings-panel")).hidden, { what: "ajustes abertos" });

  await screenshot("overlay.png");

  // A click elsewhere reaches the application below.
  behind = startWindowBelow();
  await waitFor(async () => (await hostWindows(x.display)).some((w) => w.title === "atras" && w.mapped), { what: "janela de trás" });
  await overlay.clickAt(["190", "660"], false);
  await waitFor(() => behind.presses() > 0, { what: "clique na janela de trás" });
  assert.equal((await overlay.query("#settings-panel")).hidden, false);
});
