import { describe, expect, it, vi } from "vitest";
import { SHEET_MARGIN_PX, SheetView, shownPart } from "./sheetView";

const size = { width: 1920, height: 1080 };
const m = SHEET_MARGIN_PX;

describe("the part of the sheet the view shows", () => {
  it.each([
    ["a panel with room for its shadow", [{ x: 1000, y: 300, w: 372, h: 480 }], { x: 1000 - m, y: 300 - m, w: 372 + 2 * m, h: 480 + 2 * m }],
    [
      "every box shown, the far ones included",
      [
        { x: 1500, y: 20, w: 372, h: 400 },
        { x: 660, y: 900, w: 600, h: 60 },
      ],
      { x: 660 - m, y: 0, w: 1920 - (660 - m), h: 960 + m },
    ],
    ["inside the sheet, at its corner", [{ x: 1536, y: 20, w: 372, h: 60 }], { x: 1536 - m, y: 0, w: 1920 - (1536 - m), h: 80 + m }],
    ["outward to whole pixels", [{ x: 500.6, y: 200.2, w: 10, h: 10 }], { x: 428, y: 128, w: 583 - 428, h: 283 - 128 }],
    ["nothing shown keeps a pixel", [{ x: 10, y: 10, w: 0, h: 30 }], { x: 0, y: 0, w: 1, h: 1 }],
    ["a box off the sheet keeps a pixel", [{ x: 3000, y: 10, w: 100, h: 30 }], { x: 0, y: 0, w: 1, h: 1 }],
  ])("%s", (_, boxes, part) => {
    expect(shownPart(boxes, size)).toEqual(part);
  });
});

describe("the sheet under the view", () => {
  function setup() {
    document.body.innerHTML = `<div id="app"></div>`;
    const app = document.getElementById("app")!;
    const win = { innerWidth: 1920, innerHeight: 1080, addEventListener: vi.fn() } as unknown as Window;
    const send = vi.fn(async () => null);
    return { app, send, sheet: new SheetView(app, win, send) };
  }

  it("is as large as the window, and moves so that the part asked for is at the view's corner", () => {
    const { app, send, sheet } = setup();
    expect([app.style.width, app.style.height, app.style.getPropertyValue("--sheet-width")]).toEqual(["1920px", "1080px", "1920px"]);
    expect(sheet.toSheet({ x: 5, y: 6, w: 7, h: 8 })).toEqual({ x: 5, y: 6, w: 7, h: 8 });

    const panel = { x: 1000, y: 300, w: 372, h: 480 };
    sheet.fit([panel]);
    expect(send).toHaveBeenCalledWith({ x: 1000 - m, y: 300 - m, w: 372 + 2 * m, h: 480 + 2 * m });
    expect([app.style.left, app.style.top]).toEqual([`${-(1000 - m)}px`, `${-(300 - m)}px`]);
    // Boxes measured in the view are on the sheet once the view's corner is added.
    expect(sheet.toSheet({ x: m, y: m, w: 372, h: 480 })).toEqual(panel);

    // The same layout asks nothing again; a dragged panel carries the part along.
    sheet.fit([panel]);
    expect(send).toHaveBeenCalledTimes(1);
    sheet.fit([{ ...panel, x: 900 }]);
    expect(send).toHaveBeenLastCalledWith({ x: 900 - m, y: 300 - m, w: 372 + 2 * m, h: 480 + 2 * m });
    expect(sheet.size).toEqual(size);
  });

  it("takes a viewport it did not ask for as the whole window, of a new size, and asks again", () => {
    document.body.innerHTML = `<div id="app"></div>`;
    const app = document.getElementById("app")!;
    let resized = () => {};
    const win = {
      innerWidth: 1920,
      innerHeight: 1080,
      addEventListener: (_: string, listener: () => void) => (resized = listener),
    } as unknown as Window & { innerWidth: number; innerHeight: number };
    const send = vi.fn(async () => null);
    const sheet = new SheetView(app, win, send);
    vi.stubGlobal("ResizeObserver", class { observe() {} });
    const changed = vi.fn();
    sheet.watch(changed);
    vi.unstubAllGlobals();
    sheet.fit([{ x: 1000, y: 300, w: 372, h: 480 }]);

    // The view taking the part asked for changes nothing more.
    Object.assign(win, { innerWidth: 372 + 2 * m, innerHeight: 480 + 2 * m });
    resized();
    expect(sheet.origin).toEqual({ x: 1000 - m, y: 300 - m });
    expect(changed).not.toHaveBeenCalled();

    // The host gave the whole window back, now smaller.
    Object.assign(win, { innerWidth: 1600, innerHeight: 900 });
    resized();
    expect([sheet.origin, sheet.size, app.style.left, app.style.width]).toEqual([{ x: 0, y: 0 }, { width: 1600, height: 900 }, "", "1600px"]);
    expect(changed).toHaveBeenCalledOnce();
    sheet.fit([{ x: 1000, y: 300, w: 372, h: 480 }]);
    expect(send).toHaveBeenCalledTimes(2);
  });

  it("under a host that refuses, goes back under the whole window and stops asking", async () => {
    document.body.innerHTML = `<div id="app"></div>`;
    const app = document.getElementById("app")!;
    const win = { innerWidth: 1920, innerHeight: 1080, addEventListener: vi.fn() } as unknown as Window;
    const send = vi.fn(async () => Promise.reject(new Error("só numa janela transparente")));
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const sheet = new SheetView(app, win, send);
    sheet.fit([{ x: 1000, y: 300, w: 372, h: 480 }]);
    await vi.waitFor(() => expect(sheet.origin).toEqual({ x: 0, y: 0 }));
    expect([app.style.left, app.style.top]).toEqual(["", ""]);
    sheet.fit([{ x: 900, y: 300, w: 372, h: 480 }]);
    expect(send).toHaveBeenCalledTimes(1);
    expect(logged).toHaveBeenCalledOnce();
    logged.mockRestore();
  });

  it("outside the app shows the whole window and asks for nothing", () => {
    document.body.innerHTML = `<div id="app"></div>`;
    const app = document.getElementById("app")!;
    const win = { innerWidth: 1920, innerHeight: 1080, addEventListener: vi.fn() } as unknown as Window;
    const sheet = new SheetView(app, win, null);
    sheet.fit([{ x: 1000, y: 300, w: 372, h: 480 }]);
    expect([app.style.left, sheet.origin]).toEqual(["", { x: 0, y: 0 }]);
  });
});
