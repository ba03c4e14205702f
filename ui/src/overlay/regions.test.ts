import { beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { collectInteractiveRects, RegionReporter, type InteractiveRect, type RegionSources, type SendRects } from "./regions";

// jsdom lays nothing out, so every element gets the box the test gives it.
function place(element: HTMLElement, x: number, y: number, w: number, h: number): void {
  element.getBoundingClientRect = () => ({ x, y, width: w, height: h, left: x, top: y, right: x + w, bottom: y + h, toJSON: () => ({}) });
}

function panel(): { root: HTMLElement; header: HTMLElement; popover: HTMLElement; inHidden: HTMLElement } {
  document.body.innerHTML = `
    <section id="root" data-interactive>
      <header id="header" data-interactive></header>
      <div id="popover" data-interactive hidden></div>
      <div id="body" hidden><div id="in-hidden" data-interactive></div></div>
    </section>
    <div id="banner" data-interactive hidden></div>`;
  const byId = (id: string) => document.getElementById(id)!;
  place(byId("root"), 0, 0, 400, 500);
  place(byId("header"), 10.5, 10, 380, 24.25);
  place(byId("popover"), 100, 50, 244, 200);
  place(byId("in-hidden"), 0, 0, 0, 0);
  place(byId("banner"), 680, 20, 560, 60);
  return { root: byId("root"), header: byId("header"), popover: byId("popover"), inHidden: byId("in-hidden") };
}

describe("reporting the interactive regions", () => {
  let sent: InteractiveRect[][];
  let hidden: boolean;
  let sources: RegionSources;
  let send: Mock<SendRects>;

  beforeEach(() => {
    const { root } = panel();
    sent = [];
    hidden = false;
    send = vi.fn<SendRects>(async (rects) => void sent.push(rects));
    sources = { panelRoots: () => [root], banner: document.getElementById("banner")!, tutorial: () => null, hidden: () => hidden };
  });

  it("sends the marked descendants with fractions kept, and nothing again while the layout stands", () => {
    const reporter = new RegionReporter(sources, send);
    for (let i = 0; i < 5; i++) reporter.report();
    expect(sent).toEqual([[{ x: 10.5, y: 10, w: 380, h: 24.25 }]]);
  });

  it("sends again on a change of a fraction of a pixel, and when the popover opens", () => {
    const reporter = new RegionReporter(sources, send);
    reporter.report();
    place(document.getElementById("header")!, 10.75, 10, 380, 24.25);
    reporter.report();
    document.getElementById("popover")!.hidden = false;
    reporter.report();
    expect(sent.map((rects) => rects.length)).toEqual([1, 1, 2]);
    expect(sent[1][0].x).toBe(10.75);
  });

  it("reports only the displayed banner while the overlay is hidden", () => {
    const reporter = new RegionReporter(sources, send);
    hidden = true;
    reporter.report();
    document.getElementById("banner")!.hidden = false;
    reporter.report();
    expect(sent).toEqual([[], [{ x: 680, y: 20, w: 560, h: 60 }]]);
  });

  it("logs a refused list and does not send it again until it changes", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    send.mockRejectedValueOnce("janela inexistente");
    const reporter = new RegionReporter(sources, send);
    reporter.report();
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith("[veloro] falha ao reportar regiões interativas:", "janela inexistente"));
    reporter.report();
    expect(send).toHaveBeenCalledTimes(1);
    error.mockRestore();
  });
});

// Each case is a panel's markup; data-box="x y w h" gives an element its
// border box. Only the marked elements (data-interactive) are reported.
describe("the regions of elements their ancestors clip", () => {
  const cases: { what: string; markup: string; expected: InteractiveRect[] }[] = [
    {
      what: "a panel pushed wholly out of a clipped stack is not reported; one partly out keeps its visible part",
      markup: `<div style="overflow: hidden" data-box="0 0 400 300">
          <div data-interactive data-box="10 10 380 200"></div>
          <div data-interactive data-box="10 250 380 120"></div>
          <div data-interactive data-box="10 320 380 120"></div>
        </div>`,
      expected: [
        { x: 10, y: 10, w: 380, h: 200 },
        { x: 10, y: 250, w: 380, h: 50 },
      ],
    },
    {
      what: "a scrolling list clips to its padding box, on its own axis only",
      markup: `<div style="overflow-y: auto; border: 2px solid" data-box="0 100 300 200">
          <div data-interactive data-box="-20 80 100 40"></div>
          <div data-interactive data-box="10 290 100 40"></div>
        </div>`,
      expected: [
        { x: -20, y: 102, w: 100, h: 18 },
        { x: 10, y: 290, w: 100, h: 8 },
      ],
    },
    {
      what: "clips nest: the box left is what every clipping ancestor lets through",
      markup: `<div style="overflow: hidden" data-box="0 0 200 200">
          <div style="overflow: auto" data-box="100 100 300 300">
            <div data-interactive data-box="150 150 100 100"></div>
          </div>
        </div>`,
      expected: [{ x: 150, y: 150, w: 50, h: 50 }],
    },
    {
      what: "a positioned popover escapes a scrolling list between it and its positioned ancestor",
      markup: `<div style="position: relative" data-box="0 0 400 100">
          <div style="overflow-y: auto" data-box="0 0 400 50">
            <div data-interactive style="position: absolute" data-box="100 40 240 200"></div>
          </div>
        </div>`,
      expected: [{ x: 100, y: 40, w: 240, h: 200 }],
    },
    {
      what: "a positioned popover is clipped by its positioned ancestor's overflow and what holds that one",
      markup: `<div style="overflow: hidden" data-box="0 0 400 150">
          <div style="position: relative; overflow: visible" data-box="0 0 400 100">
            <div style="overflow-y: auto" data-box="0 0 400 50">
              <div data-interactive style="position: absolute" data-box="100 40 240 200"></div>
            </div>
          </div>
        </div>`,
      expected: [{ x: 100, y: 40, w: 240, h: 110 }],
    },
    {
      what: "a fixed dialog escapes every clip, unless a transformed ancestor holds it",
      markup: `<div style="overflow: hidden; position: relative" data-box="0 0 100 100">
          <div data-interactive style="position: fixed" data-box="50 50 300 200"></div>
          <div style="transform: translateX(0px); overflow: hidden" data-box="0 0 80 80">
            <div data-interactive style="position: fixed" data-box="50 50 300 200"></div>
          </div>
        </div>`,
      expected: [
        { x: 50, y: 50, w: 300, h: 200 },
        { x: 50, y: 50, w: 30, h: 30 },
      ],
    },
    {
      what: "the page's own root and body clip nothing (the window does)",
      markup: `<div data-interactive data-box="-10 -10 50 50"></div>`,
      expected: [{ x: -10, y: -10, w: 50, h: 50 }],
    },
  ];

  it.each(cases)("$what", ({ markup, expected }) => {
    document.body.innerHTML = `<section id="root">${markup}</section><div id="banner" hidden></div>`;
    document.body.style.overflow = "hidden";
    for (const element of document.querySelectorAll<HTMLElement>("[data-box]")) {
      const [x, y, w, h] = element.dataset.box!.split(" ").map(Number);
      place(element, x, y, w, h);
    }
    const sources: RegionSources = {
      panelRoots: () => [document.getElementById("root")!],
      banner: document.getElementById("banner")!,
      tutorial: () => null,
      hidden: () => false,
    };
    expect(collectInteractiveRects(sources)).toEqual(expected);
    document.body.style.overflow = "";
  });
});
