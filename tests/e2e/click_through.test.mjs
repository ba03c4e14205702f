// The overlay under a real X server: the pointer reaches it only over the
// regions its page reports, or while the page holds a pointer lock; hidden,
// it lets everything through.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launch, hostWindows, inputShape, xdotool, waitFor } from "./lib/harness.mjs";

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

// Clicks at (x, y) and answers which page got it.
async function clickAt(px, py) {
  const since = pages.received.length;
  await xdotool(x.display, "mousemove", String(px), String(py), "click", "1");
  const got = await pages.report((r, i = pages.received.indexOf(r)) => i >= since && r.click);
  return got.page;
}

test("with nothing reported, the shown overlay lets every click through", async () => {
  await xdotool(x.display, "mousemove", "150", "150");
  await shapeBecomes("none");
  assert.equal(await clickAt(600, 400), "login");
});

test("a click over a reported region reaches the overlay, one elsewhere the window behind", async () => {
  const set = await pages.ask("index", { invoke: "set_interactive_rects", args: { rects: [{ x: 100, y: 100, w: 200, h: 100 }] } });
  assert.equal(set.ok, true);
  await xdotool(x.display, "mousemove", "150", "150");
  await shapeBecomes("all");
  assert.equal(await clickAt(150, 150), "index");
  await xdotool(x.display, "mousemove", "600", "400");
  await shapeBecomes("none");
  assert.equal(await clickAt(600, 400), "login");
});

test("a pointer lock keeps the overlay receiving outside its regions", async () => {
  assert.equal((await pages.ask("index", { invoke: "set_pointer_lock", args: { locked: true } })).ok, true);
  await shapeBecomes("all");
  assert.equal(await clickAt(600, 400), "index");
  assert.equal((await pages.ask("index", { invoke: "set_pointer_lock", args: { locked: false } })).ok, true);
  await shapeBecomes("none");
  assert.equal(await clickAt(600, 400), "login");
});

test("hiding the overlay over a region makes it click-through again", async () => {
  await xdotool(x.display, "mousemove", "150", "150");
  await shapeBecomes("all");
  assert.equal((await pages.ask("index", { window: "hide" })).ok, true);
  await shapeBecomes("none");
  assert.equal((await pages.ask("index", { invoke: "show_overlay" })).ok, true);
  await shapeBecomes("all");
});
