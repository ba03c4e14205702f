// Acting on the application's real overlay page in the host, as a user
// would: find its window, read where its elements are, and click them once
// the window's input shape lets the pointer through to them.
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { startTestbed } from "../../../tools/testbed/src/index.js";
import { hostWindows, inputShapeHolds, waitFor, xdotool } from "./harness.mjs";

const run = promisify(execFile);
const root = new URL("../../../", import.meta.url).pathname;

export const appSettings = () => JSON.parse(readFileSync(join(root, "config/settings.json"), "utf8"));

// The application's own pages, built into `dist` against the given gateway,
// with the build's own Vite state beside it.
export async function buildAppPages(dist, gateway) {
  await run(process.execPath, [join(root, "ui/scripts/build-pages.mjs"), dist, `${dist}-vite`], {
    cwd: join(root, "ui"),
    env: { ...process.env, VELORO_GATEWAY_BASE_URL: gateway.baseUrl, VELORO_STT_STREAMING_URL: gateway.sttUrl },
  });
}

// A folder of the caller's own (named from `prefix`), a testbed started for
// the run and the application's pages built against it into the folder's
// `dist`. The caller closes the gateway and removes the folder; a build that
// fails leaves neither behind.
export async function appPagesOnTestbed(prefix) {
  const work = mkdtempSync(join(tmpdir(), prefix));
  let gateway;
  try {
    gateway = await startTestbed({ credential: appSettings().sessionCredential });
    const dist = join(work, "dist");
    await buildAppPages(dist, gateway);
    return { work, gateway, dist };
  } catch (error) {
    await gateway?.close();
    rmSync(work, { recursive: true, force: true });
    throw error;
  }
}

export function overlayDriver(x, pages, pid) {
  const window = () => waitFor(async () => {
    const w = (await hostWindows(x.display, pid())).find((w) => w.title === "Veloro");
    return w?.mapped ? w : null;
  }, { timeoutMs: 30000, what: "overlay mapeado" });
  const query = async (selector) => (await pages.ask("index", { query: selector })).value;
  const centre = (r) => [String(Math.round(r.x + r.width / 2)), String(Math.round(r.y + r.height / 2))];
  // Points at (px, py), waits until the window's input region holds that
  // point (`inside`) or lets it through (not), and clicks.
  const clickAt = async ([px, py], inside) => {
    const overlay = await window();
    await xdotool(x.display, "mousemove", px, py);
    await waitFor(async () => (await inputShapeHolds(x.display, overlay.id, px, py)) === inside,
      { what: `região de entrada ${inside ? "com" : "sem"} ${px},${py}` });
    await xdotool(x.display, "click", "1");
  };
  // Points at the element until the window's input region holds that point
  // and the page shows the element under the pointer (its hover), following
  // it if the layout moves it meanwhile, and clicks. A press sent in the same
  // instant as the pointer's arrival can miss the page. The pointer goes back
  // and forth by a pixel on each try, as a hand does, so the page always gets
  // a fresh motion over the element to hover it. With `whilePressed`, the
  // button is held down until that resolves, as a slow hand holds it.
  const click = async (selector, { whilePressed } = {}) => {
    const overlay = await window();
    let nudge = 0;
    let seen = "nada";
    await waitFor(async () => {
      const target = await query(selector);
      seen = JSON.stringify(target);
      if (!target || target.hidden || !(target.width > 1)) return false;
      const [px, py] = centre(target);
      nudge ^= 1;
      await xdotool(x.display, "mousemove", String(Number(px) - nudge), py);
      const holds = await inputShapeHolds(x.display, overlay.id, Number(px) - nudge, py);
      const hovered = (await pages.ask("index", { hovered: selector })).value;
      seen = `${seen} em ${Number(px) - nudge},${py}: região ${holds ? "com" : "sem"} o ponto, hover ${hovered}`;
      return holds && hovered;
    }, { what: () => `ponteiro sobre ${selector} (${seen})` });
    // The click counts once the page has received it; what the page received
    // instead says where a lost one went.
    const mark = (await pages.ask("index", { markForClick: selector })).value;
    if (mark === null) throw new Error(`${selector} sumiu da página antes do clique`);
    const sentAtMs = Date.now();
    if (whilePressed) {
      await xdotool(x.display, "mousedown", "1");
      await whilePressed();
      await xdotool(x.display, "mouseup", "1");
    } else {
      await xdotool(x.display, "click", "1");
    }
    let received = [];
    let pressedAtMs = null;
    await waitFor(async () => {
      const now = (await pages.ask("index", { clicked: [mark, selector] })).value;
      received = now.seen;
      pressedAtMs = now.pressedAtMs;
      return now.clicked;
    }, { what: () => `o clique em ${selector} na página (${seen}; a página recebeu: ${received.join("; ") || "nada"})` });
    // From the click's sending (xdotool's own start included) to the page's
    // pointerdown.
    return { pressDelayMs: pressedAtMs === null ? null : pressedAtMs - sentAtMs };
  };
  return {
    window,
    query,
    centre,
    clickAt,
    click,
    // X11 cannot keep the overlay out of captures, so its warning comes first.
    async acknowledgeWarning() {
      await waitFor(async () => (await query("#stealth-banner"))?.hidden === false, { what: "aviso de captura" });
      await click("#stealth-banner-ack");
      await waitFor(async () => !(await query("#overlay-stack")).hidden, { what: "painel à mostra" });
    },
  };
}
