// The overlay page starts with the monitor's viewport, though its window is
// still hidden, and keeps it when the window is shown: the page places its
// panel from the viewport it reads at load. Shown in a part of its window
// only, the page's viewport is that part.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launch, hostWindows, windowGeometry, waitFor } from "./lib/harness.mjs";

const pagesDir = new URL("./pages/viewport/", import.meta.url).pathname;

// At scale 2 the viewport, in CSS pixels, is half the screen; it is also
// smaller than the overlay's configured 480×640.
const cases = [
  { width: 1280, height: 800, scale: 1 },
  { width: 1920, height: 1080, scale: 1 },
  { width: 1280, height: 800, scale: 2 },
];

for (const { width, height, scale } of cases) {
  test(`${width}×${height} at scale ${scale}: the overlay page loads and shows with the screen as its viewport`, async () => {
    const env = await launch(pagesDir, { width, height, extraEnv: { GDK_SCALE: String(scale) } });
    try {
      const { x, pages, host } = env;
      const viewport = { width: width / scale, height: height / scale };
      const loaded = await pages.report((r) => r.page === "index" && r.loaded);
      assert.deepEqual(loaded.viewport, { first: viewport, now: viewport });

      assert.equal((await pages.ask("index", { window: "show" })).ok, true);
      const overlay = await waitFor(async () => {
        const w = (await hostWindows(x.display, host.proc.pid)).find((w) => w.title === "Veloro");
        return w?.mapped ? w : null;
      }, { what: "overlay mapeado" });
      assert.deepEqual(await windowGeometry(x.display, overlay.id), { x: 0, y: 0, width, height });
      const shown = await pages.ask("index", { call: ["viewport", "read"] });
      assert.deepEqual(shown.value, { first: viewport, now: viewport });

      // Shown in a part of the window, the page has that part as its
      // viewport; the next page to load has the whole window again.
      const bounds = { x: 100.5, y: 40, w: 300, h: 200 };
      assert.equal((await pages.ask("index", { invoke: "set_view_bounds", args: { bounds } })).ok, true);
      await waitFor(async () => {
        const { now } = (await pages.ask("index", { call: ["viewport", "read"] })).value;
        return now.width === 301 && now.height === 200;
      }, { what: "a página na parte pedida da janela" });
      pages.send("index", { navigate: "index.html" });
      const again = await pages.report((r) => r.page === "index" && r.loaded && r !== loaded);
      assert.deepEqual(again.viewport, { first: viewport, now: viewport });
    } finally {
      await env.stop();
    }
  });
}
