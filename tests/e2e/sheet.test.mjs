// The overlay's page is shown only where it draws: its window covers the
// monitor, but the view in it holds the panel and the room for its shadow,
// so WebKit repaints and composites that part alone. Dragged, the panel
// carries that part along and leaves nothing of itself behind.
import { test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { launch, screenPixels, waitFor, xdotool } from "./lib/harness.mjs";
import { appPagesOnTestbed, overlayDriver } from "./lib/overlay.mjs";

const SCREEN = { width: 1920, height: 1080 };
const DRAG = { x: -700, y: 320 };
const SHADOW_ROOM = 80;

const inside = (inner, outer) =>
  inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;
const centre = (r) => [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];
const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 2);

for (const compositor of [false, true]) {
  test(`${compositor ? "with" : "without"} a compositing manager the view holds the panel only, and a dragged panel takes it along`, async () => {
    const { work, gateway, dist } = await appPagesOnTestbed("veloro-sheet-");
    const env = await launch(dist, { ...SCREEN, driveAll: true, compositor });
    try {
      const { x, pages, host } = env;
      const overlay = overlayDriver(x, pages, () => host.proc.pid);
      await overlay.window();
      // A user who has seen the first-run tutorial: it would stay where it
      // was offered while the panel goes.
      await pages.ask("index", { storageSet: ["veloro.tutorialDone", "true"] });
      await overlay.acknowledgeWarning();

      // The page's root fills its view: where it sits in the window is the
      // part of the sheet shown.
      const panel = await overlay.query("#main-panel");
      const view = await waitFor(async () => {
        const v = await overlay.query("html");
        return v.width < SCREEN.width / 2 && inside(panel, v) ? v : null;
      }, { what: () => "a vista só com o painel" });
      assert.ok(view.width * view.height < (SCREEN.width * SCREEN.height) / 6, JSON.stringify(view));

      const backdrop = (await screenPixels(x))(5, SCREEN.height - 5);
      const [hx, hy] = centre(await overlay.query("#drag-handle"));
      await xdotool(x.display, "mousemove", String(hx), String(hy));
      await xdotool(x.display, "mousedown", "1");
      for (let step = 1; step <= 10; step++) {
        await xdotool(x.display, "mousemove", String(hx + (DRAG.x * step) / 10), String(hy + (DRAG.y * step) / 10));
      }
      await xdotool(x.display, "mouseup", "1");

      const moved = await waitFor(async () => {
        const p = await overlay.query("#main-panel");
        return Math.abs(p.x - (panel.x + DRAG.x)) <= 1 && Math.abs(p.y - (panel.y + DRAG.y)) <= 1 ? p : null;
      }, { what: "o painel arrastado" });
      const carried = await overlay.query("html");
      assert.ok(inside(moved, carried), `${JSON.stringify(moved)} fora de ${JSON.stringify(carried)}`);
      // Away from the screen's edges, the part shown is the panel and the
      // room for its shadow on every side.
      assert.ok(carried.width - moved.width <= 2 * SHADOW_ROOM && carried.height - moved.height <= 2 * SHADOW_ROOM, JSON.stringify(carried));

      // On the screen: the panel where it went, and the screen below where it was.
      let seen = "";
      await waitFor(async () => {
        const at = await screenPixels(x);
        const there = at(...centre(moved));
        const before = at(...centre(panel));
        seen = `no painel ${there}, onde estava ${before}, fundo ${backdrop}`;
        return !same(there, backdrop) && same(before, backdrop);
      }, { what: () => `a tela depois do arraste (${seen})` });
    } finally {
      await env.stop();
      await gateway.close();
      rmSync(work, { recursive: true, force: true });
    }
  });
}
