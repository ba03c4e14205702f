import { beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { RegionReporter, type InteractiveRect, type RegionSources, type SendRects } from "./regions";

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
