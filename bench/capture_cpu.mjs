// CPU use of the whole application (the host and its WebKit processes) while
// it captures both sources and a page only counts the frames, against the
// same application idle, each over 30 s. Figures are per cent of one core.
import { launch, startPulse } from "../tests/e2e/lib/harness.mjs";
import { measureCpu, settle } from "./cpu_use.mjs";

const pulse = await startPulse();
const env = await launch(new URL("../tests/e2e/pages/audio/", import.meta.url).pathname, { extraEnv: pulse.env });
const { pages, host } = env;
try {
  await pages.report((r) => r.page === "index" && r.loaded);
  pulse.playTone(440);
  await settle(host.proc.pid);
  const idle = await measureCpu(host.proc.pid);
  await pages.ask("index", { invoke: "start_capture" });
  const capturing = await measureCpu(host.proc.pid);
  await pages.ask("index", { invoke: "stop_capture" });
  console.log(`application idle (baseline): ${idle.toFixed(2)} % of one core`);
  console.log(`capturing both sources, frames to a page that counts them: ${capturing.toFixed(2)} % of one core`);
  console.log(`ratio capturing/idle: ${(capturing / Math.max(idle, 0.01)).toFixed(2)}`);
} finally {
  await env.stop();
  pulse.stop();
}
