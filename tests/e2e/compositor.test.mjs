// The overlay with and without a compositing manager. Without one, a
// transparent window's clear pixels come out black: the host warns, and the
// overlay shows only its panels, leaving the rest of the screen as it was.
// With one, the overlay is one transparent sheet over the monitor.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { hostWindows, inputShape, inputShapeHolds, launch, saveScreen, startCompositor, visibleShape, waitFor } from "./lib/harness.mjs";

const run = promisify(execFile);
const pagesDir = new URL("./pages/click/", import.meta.url).pathname;
const LATE = /warn.*um gerenciador de composição começou depois do Veloro/i;
const WARNING = /WARN.*a tela não tem um gerenciador de composição: o overlay não pode ser transparente/i;

const screenshot = saveScreen;

async function pixel(display, px, py) {
  const { stdout } = await run("import", ["-window", "root", "-crop", `1x1+${px}+${py}`, "txt:-"], { env: { ...process.env, DISPLAY: display } });
  return stdout.split("\n")[1]?.match(/#[0-9A-F]{6}/i)?.[0];
}

// The test panel's dark blue, which comes out a shade off on a screen without
// composition.
const panelBlue = (c) => c && parseInt(c.slice(5, 7), 16) > parseInt(c.slice(1, 3), 16);

// Starts the host, shows the overlay with its panel's region, partly over
// the sign-in page, and hands over what the test looks at.
async function overlayWithARegion(options, look, extraEnv = { WEBKIT_DISABLE_COMPOSITING_MODE: "1" }) {
  const env = await launch(pagesDir, { ...options, extraEnv });
  try {
    const { x, pages, host } = env;
    await pages.report((r) => r.page === "index" && r.loaded);
    await pages.report((r) => r.page === "login" && r.loaded);
    assert.equal((await pages.ask("index", { invoke: "show_overlay" })).ok, true);
    const overlay = await waitFor(async () => {
      const w = (await hostWindows(x.display, host.proc.pid)).find((w) => w.title === "Veloro");
      return w?.mapped ? w.id : null;
    }, { what: "overlay visível" });
    // The test page's panel.
    const rects = [{ x: 100, y: 100, w: 200, h: 100 }];
    assert.equal((await pages.ask("index", { invoke: "set_interactive_rects", args: { rects } })).ok, true);
    await waitFor(() => inputShapeHolds(x.display, overlay, 200, 150), { what: "região de entrada" });
    await look({ x, host, overlay, pages });
  } finally {
    await env.stop();
  }
}

test("without a compositing manager the host warns and the overlay shows only its panels", async () => {
  await overlayWithARegion({}, async ({ x, host, overlay }) => {
    assert.match(host.stderr(), WARNING);
    await waitFor(async () => (await visibleShape(x.display, overlay)) === "some", { what: "overlay recortado" });
    // The panel shows, and outside it the sign-in page behind as it is, not black.
    let seen;
    await waitFor(async () => panelBlue(seen = await pixel(x.display, 200, 150)), { what: () => `painel à vista (${seen})` });
    assert.equal(await pixel(x.display, 700, 500), "#FFFFFF");
    await screenshot(x.display, "overlay-without-compositor.png");
  });
});

// As the host draws by default on this GPU-less server: accelerated
// compositing on Mesa's software rasteriser, whose frames drawn into the
// transparent window with OpenGL came out black on a screen without a
// compositing manager, the panel's own pixels included.
test("without a compositing manager and without a GPU the panel is drawn in its colours, not black", async () => {
  await overlayWithARegion({}, async ({ x, overlay }) => {
    await waitFor(async () => (await visibleShape(x.display, overlay)) === "some", { what: "overlay recortado" });
    let seen;
    await waitFor(async () => panelBlue(seen = await pixel(x.display, 200, 150)), { what: () => `painel na sua cor (${seen})` });
    assert.equal(await pixel(x.display, 700, 500), "#FFFFFF");
    await screenshot(x.display, "overlay-without-compositor-accelerated.png");
  }, {});
});

// On the same default path WebKit hands its frames over in shared memory and
// lays each update over what the view held: a mark taken off the translucent
// panel stayed under its glass until the host drew the page on opaque black.
test("without a compositing manager what leaves the translucent panel leaves no trace", async () => {
  await overlayWithARegion({}, async ({ x, overlay, pages }) => {
    await waitFor(async () => (await visibleShape(x.display, overlay)) === "some", { what: "overlay recortado" });
    let seen;
    await waitFor(async () => (seen = await pixel(x.display, 140, 140)) === "#FFFFFF", { what: () => `marca à vista (${seen})` });
    const glass = await pixel(x.display, 250, 180);
    assert.ok(panelBlue(glass), glass);
    assert.equal((await pages.ask("index", { call: ["__mark", "remove"] })).ok, true);
    await waitFor(async () => (seen = await pixel(x.display, 140, 140)) !== "#FFFFFF", { what: () => `marca retirada (${seen})` });
    assert.equal(seen, glass);
  }, {});
});

// GTK has been told to draw without OpenGL by then, so the host says the
// overlay needs reopening for a clean picture.
test("a compositing manager started later turns the overlay transparent, and the host says to reopen it", async () => {
  await overlayWithARegion({}, async ({ x, host, overlay }) => {
    await waitFor(async () => (await visibleShape(x.display, overlay)) === "some", { what: "overlay recortado" });
    const manager = await startCompositor(x.display);
    try {
      await waitFor(async () => (await visibleShape(x.display, overlay)) === "all", { what: "overlay inteiro" });
      await waitFor(() => LATE.test(host.stderr()), { what: "aviso de composição tardia" });
    } finally {
      await manager.stop();
    }
  }, {});
});

test("with a compositing manager the overlay stays one sheet over the monitor, and no warning", async () => {
  await overlayWithARegion({ compositor: true }, async ({ x, host, overlay, pages }) => {
    assert.doesNotMatch(host.stderr(), WARNING);
    assert.equal(await visibleShape(x.display, overlay), "all");
    // The sheet is see-through: the sign-in page shows through it.
    await waitFor(async () => (await pixel(x.display, 700, 500)) === "#FFFFFF", { what: "página de trás à vista" });
    await screenshot(x.display, "overlay-with-compositor.png");
    // Under a pointer lock the whole sheet takes the pointer.
    assert.equal((await pages.ask("index", { invoke: "set_pointer_lock", args: { locked: true } })).ok, true);
    await waitFor(async () => (await inputShape(x.display, overlay)) === "all", { what: "região de entrada all" });
  });
});
