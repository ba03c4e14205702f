import { afterAll, bench, describe } from "vitest";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { panelElements } from "../elements";
import { createOverlayStore } from "../store";
import { ResponseView } from "./responseView";

// A 20 KB answer streamed as the gateway sends it, a word per chunk, into
// the real panel markup; against writing the whole text at once.
document.documentElement.innerHTML = readFileSync(resolve(import.meta.dirname, "../../../index.html"), "utf8");
const el = panelElements(document.getElementById("main-panel")!);
const store = createOverlayStore({ viewportW: 1920, viewportH: 1080, storage: localStorage });
const view = new ResponseView({ store, el, reportInteractiveRects: () => {}, openCheckout: () => {}, onFollowUp: () => {} });
const words = "Suporte em até 4h úteis já no básico; no Pro, chat dedicado. Oferecer os SLAs por escrito ainda hoje.".split(" ");
const chunks: string[] = [];
for (let size = 0; size < 20_000; ) {
  const chunk = `${words[chunks.length % words.length]} `;
  chunks.push(chunk);
  size += chunk.length;
}
const whole = chunks.join("");

afterAll(() => console.log(`${chunks.length} pedaços, ${whole.length} caracteres`));

const options = { time: 2000, warmupTime: 300 };

describe("drawing a 20 KB streamed answer", () => {
  bench("appendDelta, one chunk at a time", () => {
    el.responseBody.replaceChildren();
    view.beginResponse("agente");
    for (const chunk of chunks) view.appendDelta(chunk);
    view.cancelResponse();
  }, options);

  bench("the whole text written at once (baseline)", () => {
    el.responseBody.replaceChildren();
    view.beginResponse("agente");
    view.appendDelta(whole);
    view.cancelResponse();
  }, options);
});

describe("the first chunk of an answer", () => {
  bench("begin, then the first chunk on screen", () => {
    el.responseBody.replaceChildren();
    view.beginResponse("agente");
    view.appendDelta(chunks[0]);
    view.cancelResponse();
  }, options);

  bench("begin, then the whole answer on screen (baseline)", () => {
    el.responseBody.replaceChildren();
    view.beginResponse("agente");
    view.appendDelta(whole);
    view.cancelResponse();
  }, options);
});
