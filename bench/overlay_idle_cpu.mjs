// CPU use of the whole application (the host and its WebKit processes) with
// the overlay shown over its input region and the pointer away from its
// panels, against the same application with the overlay hidden, each over
// 30 s. Nothing polls the pointer: the two should be the same.
// Figures are per cent of one core.
import { launch, xdotool } from "../tests/e2e/lib/harness.mjs";
import { measureCpu, settle } from "./cpu_use.mjs";

const env = await launch(new URL("../tests/e2e/pages/click/", import.meta.url).pathname);
const { x, pages, host } = env;
try {
  await pages.report((r) => r.page === "index" && r.loaded);
  await pages.ask("index", { invoke: "set_interactive_rects", args: { rects: [{ x: 100, y: 100, w: 200, h: 100 }] } });
  await xdotool(x.display, "mousemove", "900", "600");
  await settle(host.proc.pid);
  const hidden = await measureCpu(host.proc.pid);
  await pages.ask("index", { invoke: "show_overlay" });
  const shown = await measureCpu(host.proc.pid);
  console.log(`overlay hidden (baseline): ${hidden.toFixed(2)} % of one core`);
  console.log(`overlay shown:             ${shown.toFixed(2)} % of one core`);
  console.log(`ratio shown/hidden: ${(shown / Math.max(hidden, 0.01)).toFixed(2)}`);
} finally {
  await env.stop();
}
