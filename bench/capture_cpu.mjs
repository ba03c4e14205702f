// CPU use of the host process while it captures both sources and a page
// listens to every frame, against the same host idle, each over 30 s.
// Figures are per cent of one core.
import { launch, startPulse } from "../tests/e2e/lib/harness.mjs";
import { measureCpu } from "./cpu_use.mjs";

const pulse = await startPulse();
const env = await launch(new URL("../tests/e2e/pages/audio/", import.meta.url).pathname, { extraEnv: pulse.env });
const { pages, host } = env;
try {
  await pages.report((r) => r.page === "index" && r.loaded);
  pulse.playTone(440);
  const idle = await measureCpu(host.proc.pid);
  await pages.ask("index", { invoke: "start_capture" });
  const capturing = await measureCpu(host.proc.pid);
  await pages.ask("index", { invoke: "stop_capture" });
  console.log(`host idle (baseline): ${idle.toFixed(2)} % of one core`);
  console.log(`host capturing both sources, frames to a page: ${capturing.toFixed(2)} % of one core`);
  console.log(`ratio capturing/idle: ${(capturing / Math.max(idle, 0.01)).toFixed(2)}`);
} finally {
  await env.stop();
  pulse.stop();
}
