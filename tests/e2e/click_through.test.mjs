// The overlay under a real X server: its input region is the union of the
// regions its page reports (the whole window while the page holds a pointer
// lock, where a compositing manager shows the whole window), so clicks reach it there and pass through everywhere else, with no
// pointer movement needed; hidden, it lets everything through.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, hostWindows, inputShape, inputShapeHolds, xdotool, waitFor } from "./lib/harness.mjs";

const pagesDir = new URL("./pages/click/", import.meta.url).pathname;
let env, x, pages, host, overlayId;

before(async () => {
  env = await launch(pagesDir);
  ({ x, pages, host } = env);
  await pages.report((r) => r.page === "index" && r.loaded);
  await pages.report((r) => r.page === "login" && r.loaded);
  assert.equal((await pages.ask("index", { invoke: "show_overlay" })).ok, true);
  overlayId = await waitFor(async () => {
    const w = (await hostWindows(x.display, host.proc.pid)).find((w) => w.title === "Veloro");
    return w?.mapped ? w.id : null;
  }, { what: "overlay visível" });
});

after(async () => {
  await env?.stop();
});

const shapeBecomes = (wanted) =>
  waitFor(async () => (await inputShape(x.display, overlayId)) === wanted, { what: `região de entrada ${wanted}` });
const shapeHolds = (px, py) =>
  waitFor(() => inputShapeHolds(x.display, overlayId, px, py), { what: `região de entrada com ${px},${py}` });

// Clicks at (x, y) and answers which page got it.
async function clickAt(px, py) {
  const since = pages.received.length;
  await xdotool(x.display, "mousemove", String(px), String(py), "click", "1");
  const got = await pages.report((r, i = pages.received.indexOf(r)) => i >= since && r.click);
  return got.page;
}

test("with nothing reported, the shown overlay lets every click through", async () => {
  await shapeBecomes("none");
  assert.equal(await clickAt(600, 400), "login");
});

test("a click over a reported region reaches the overlay, one elsewhere the window behind", async () => {
  const rects = [{ x: 100, y: 100, w: 200, h: 100 }, { x: 700, y: 500, w: 50, h: 50 }];
  assert.equal((await pages.ask("index", { invoke: "set_interactive_rects", args: { rects } })).ok, true);
  // The region is there before the pointer ever comes near it. The points
  // clicked below lie over the sign-in window too.
  await shapeHolds(300, 200);
  assert.equal(await inputShape(x.display, overlayId), "some");
  assert.equal(await inputShapeHolds(x.display, overlayId, 301, 150), false);
  assert.equal(await clickAt(250, 150), "index");
  assert.equal(await clickAt(725, 525), "index");
  assert.equal(await clickAt(600, 400), "login");
  assert.equal(await clickAt(250, 150), "index");
});

// This screen has no compositing manager: only the reported regions show of
// the overlay, and a window takes no click where it does not show, lock or
// not. A drag still follows the pointer past them: the X server sends a held
// button's motion to the window it was pressed on.
test("a pointer lock leaves the regions taking clicks and, without a compositing manager, the rest letting them through", async () => {
  assert.equal((await pages.ask("index", { invoke: "set_pointer_lock", args: { locked: true } })).ok, true);
  await shapeHolds(250, 150);
  assert.equal(await clickAt(250, 150), "index");
  assert.equal(await clickAt(600, 400), "login");
  assert.equal((await pages.ask("index", { invoke: "set_pointer_lock", args: { locked: false } })).ok, true);
  await shapeBecomes("some");
  assert.equal(await clickAt(600, 400), "login");
  assert.equal(await clickAt(250, 150), "index");
});

test("a hidden overlay takes no click, and shown again its regions do", async () => {
  assert.equal((await pages.ask("index", { window: "hide" })).ok, true);
  await waitFor(async () => !(await hostWindows(x.display, host.proc.pid)).find((w) => w.id === overlayId)?.mapped,
    { what: "overlay oculto" });
  assert.equal(await clickAt(250, 150), "login");
  assert.equal((await pages.ask("index", { invoke: "show_overlay" })).ok, true);
  await waitFor(async () => (await hostWindows(x.display, host.proc.pid)).find((w) => w.id === overlayId)?.mapped,
    { what: "overlay visível" });
  assert.equal(await clickAt(250, 150), "index");
});

test("an empty list of regions lets every click through again", async () => {
  assert.equal((await pages.ask("index", { invoke: "set_interactive_rects", args: { rects: [] } })).ok, true);
  await shapeBecomes("none");
  assert.equal(await clickAt(250, 150), "login");
});
