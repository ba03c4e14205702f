import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, bench, describe } from "vitest";
import { collectInteractiveRects, REGION_REPORT_INTERVAL_MS, RegionReporter, type RegionSources } from "./regions";

// The real page's markup, each marked element given a box of its own (jsdom
// lays nothing out), reported as an idle panel is: nothing changes.
document.documentElement.innerHTML = readFileSync(resolve(import.meta.dirname, "../../index.html"), "utf8");
let n = 0;
for (const element of document.querySelectorAll<HTMLElement>("[data-interactive]")) {
  const x = 1500 + n;
  const y = 20 + 13.5 * n++;
  element.getBoundingClientRect = () => ({ x, y, width: 120.5, height: 24, left: x, top: y, right: x + 120.5, bottom: y + 24, toJSON: () => ({}) });
}
const sources: RegionSources = {
  panelRoots: () => [document.getElementById("main-panel")!],
  banner: document.getElementById("stealth-banner")!,
  tutorial: () => null,
  hidden: () => false,
};
let hostCalls = 0;
const reporter = new RegionReporter(sources, async () => void (hostCalls += 1));
reporter.report();
const afterFirst = hostCalls;

// One minute of the 300 ms timer on an idle panel.
const ticksPerMinute = 60_000 / REGION_REPORT_INTERVAL_MS;
for (let i = 0; i < ticksPerMinute; i++) reporter.report();

afterAll(() => {
  console.log(`chamadas ao host num minuto ocioso: ${hostCalls - afterFirst} (em ${ticksPerMinute} relatórios)`);
});

const options = { time: 2000, warmupTime: 300 };

describe("reporting regions of an idle panel", () => {
  bench("report, nothing changed (sends nothing)", () => void reporter.report(), options);
  bench("the marked elements' boxes, clipped by their ancestors", () => void collectInteractiveRects(sources), options);
  // What the list cost before clipping: the same elements found, each one's box alone.
  bench(
    "the marked elements' bare boxes (baseline)",
    () => void [...document.getElementById("main-panel")!.querySelectorAll("[data-interactive]")].map((element) => element.getBoundingClientRect()),
    options,
  );
});
