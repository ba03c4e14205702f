import type { InteractiveRect } from "./regions";

// The overlay's window covers the monitor, and the page lays itself out on a
// sheet of the window's size (#app), in the window's coordinates. WebKit
// repaints and composites the whole of its view at every update, so the host
// shows only the part of the sheet that holds something: the page asks for
// that part, and moves the sheet so that the part sits at the view's
// top-left corner.
//
// A panel dragged carries the shown part along by the same amount: what the
// view holds does not change, so no frame of it shows the panel out of place
// while the host moves the view. When the part's corner moves for another
// reason (a toast or a duplicate beyond the panel comes or goes), the view
// can show its last frame at the new place until the next one.

export interface SheetSize {
  width: number;
  height: number;
}

export interface SheetPoint {
  x: number;
  y: number;
}

// Room around what is shown for what its boxes leave out: the panel's
// shadow falls 66 px below it and 48 px to its sides.
export const SHEET_MARGIN_PX = 72;

export type SendBounds = (bounds: InteractiveRect) => Promise<unknown>;

// Marks the sheet for the end-to-end tests, which answer in the window.
const SHEET_ATTRIBUTE = "data-sheet";

// The part of the sheet that holds nothing shown is left out of the view.
// With nothing shown the view keeps one pixel of the sheet's corner.
export function shownPart(boxes: Iterable<InteractiveRect>, size: SheetSize): InteractiveRect {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const b of boxes) {
    if (!(b.w > 0) || !(b.h > 0)) continue;
    left = Math.min(left, b.x);
    top = Math.min(top, b.y);
    right = Math.max(right, b.x + b.w);
    bottom = Math.max(bottom, b.y + b.h);
  }
  const x = Math.max(0, Math.floor(left - SHEET_MARGIN_PX));
  const y = Math.max(0, Math.floor(top - SHEET_MARGIN_PX));
  const r = Math.min(size.width, Math.ceil(right + SHEET_MARGIN_PX));
  const b = Math.min(size.height, Math.ceil(bottom + SHEET_MARGIN_PX));
  if (!(r > x) || !(b > y)) return { x: 0, y: 0, w: 1, h: 1 };
  return { x, y, w: r - x, h: b - y };
}

const sizeKey = (size: SheetSize) => `${size.width}x${size.height}`;

function sameBox(a: InteractiveRect, b: InteractiveRect): boolean {
  return a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;
}

export class SheetView {
  private shown: InteractiveRect | null = null;
  // The sizes asked for since the view last had the whole window.
  private readonly asked = new Set<string>();
  private refused = false;
  private changed: (() => void) | null = null;
  private sheetSize: SheetSize;

  constructor(
    private readonly sheet: HTMLElement,
    win: Window,
    private readonly send: SendBounds | null,
  ) {
    this.sheetSize = { width: win.innerWidth, height: win.innerHeight };
    sheet.setAttribute(SHEET_ATTRIBUTE, "");
    this.applySize();
    // A viewport of a size the page did not ask for is the whole window: the
    // page's at load, or the host's answer to a window that changed size.
    win.addEventListener("resize", () => {
      const now = { width: win.innerWidth, height: win.innerHeight };
      if (this.shown && this.asked.has(sizeKey(now))) return;
      this.shown = null;
      this.asked.clear();
      this.sheet.style.left = "";
      this.sheet.style.top = "";
      this.sheetSize = now;
      this.applySize();
      this.changed?.();
    });
  }

  // The window's size: what the panel is kept inside.
  get size(): SheetSize {
    return this.sheetSize;
  }

  // Where the view's top-left corner sits on the sheet.
  get origin(): SheetPoint {
    return this.shown ? { x: this.shown.x, y: this.shown.y } : { x: 0, y: 0 };
  }

  // A box measured in the view (getBoundingClientRect), on the sheet.
  toSheet(box: InteractiveRect): InteractiveRect {
    const { x, y } = this.origin;
    return { x: box.x + x, y: box.y + y, w: box.w, h: box.h };
  }

  // The boxes, on the sheet, of everything the page shows.
  fit(boxes: Iterable<InteractiveRect>): void {
    if (!this.send || this.refused || !(this.sheetSize.width > 0) || !(this.sheetSize.height > 0)) return;
    const wanted = shownPart(boxes, this.sheetSize);
    if (this.shown && sameBox(this.shown, wanted)) return;
    this.shown = wanted;
    this.asked.add(sizeKey({ width: wanted.w, height: wanted.h }));
    // An offset, not a transform: a transform would give the whole sheet a
    // compositing layer of its own, drawn tile by tile beyond the view.
    this.sheet.style.left = `${-wanted.x}px`;
    this.sheet.style.top = `${-wanted.y}px`;
    this.send(wanted).catch((error: unknown) => {
      // A host that cannot show a part keeps showing the whole window: the
      // sheet goes back under it, and the page stops asking.
      console.error("[veloro] falha ao ajustar a parte visível do overlay:", error);
      this.refused = true;
      this.shown = null;
      this.sheet.style.left = "";
      this.sheet.style.top = "";
    });
  }

  // The boxes of the sheet's own children that are on screen, on the sheet.
  childBoxes(): InteractiveRect[] {
    const boxes: InteractiveRect[] = [];
    for (const child of this.sheet.children) {
      const r = child.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) boxes.push(this.toSheet({ x: r.x, y: r.y, w: r.width, h: r.height }));
    }
    return boxes;
  }

  // Calls `changed` when one of the sheet's children comes, goes, shows,
  // hides or changes size: what the view must hold may have changed.
  watch(changed: () => void): void {
    this.changed = changed;
    const sizes = new ResizeObserver(() => changed());
    for (const child of this.sheet.children) sizes.observe(child);
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) if (node instanceof Element) sizes.observe(node);
      }
      changed();
    }).observe(this.sheet, { childList: true });
  }

  private applySize(): void {
    if (!(this.sheetSize.width > 0) || !(this.sheetSize.height > 0)) return;
    this.sheet.style.width = `${this.sheetSize.width}px`;
    this.sheet.style.height = `${this.sheetSize.height}px`;
    this.sheet.style.setProperty("--sheet-width", `${this.sheetSize.width}px`);
  }
}
