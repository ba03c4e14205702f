// A clickable region in the page's CSS pixels.
export interface InteractiveRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const REGION_REPORT_INTERVAL_MS = 300;

export interface RegionSources {
  // The roots of every panel on the page; their marked descendants count,
  // the roots themselves do not (the gaps and padding let clicks through).
  panelRoots(): readonly HTMLElement[];
  // The capture-exclusion banner counts whenever it is displayed, even with
  // the overlay hidden: it is how the user acknowledges the warning.
  banner: HTMLElement;
  // The first-run tutorial while it is on the page.
  tutorial(): HTMLElement | null;
  hidden(): boolean;
}

export type SendRects = (rects: InteractiveRect[]) => Promise<unknown>;

function boxOf(element: Element): InteractiveRect | null {
  const r = element.getBoundingClientRect();
  // Elements inside hidden containers measure zero and drop out here.
  if (!(r.width > 0) || !(r.height > 0)) return null;
  return { x: r.x, y: r.y, w: r.width, h: r.height };
}

function intersect(a: InteractiveRect, b: InteractiveRect): InteractiveRect | null {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const right = Math.min(a.x + a.w, b.x + b.w);
  const bottom = Math.min(a.y + a.h, b.y + b.h);
  if (!(right > x) || !(bottom > y)) return null;
  return { x, y, w: right - x, h: bottom - y };
}

const UNBOUNDED = Number.MAX_SAFE_INTEGER;

// What an ancestor means for the descendants it may clip, worked out once per
// report: several marked elements share each ancestor.
interface AncestorFacts {
  position: string;
  // It holds fixed descendants as well as absolute ones (a transform, a
  // filter, containment).
  holdsFixed: boolean;
  // Its padding box on the axes its overflow clips, unbounded on the others;
  // null when it clips neither.
  clip: InteractiveRect | null;
}

function clips(overflow: string): boolean {
  return overflow !== "" && overflow !== "visible";
}

function factsOf(element: Element, cache: Map<Element, AncestorFacts>): AncestorFacts {
  const known = cache.get(element);
  if (known) return known;
  const style = getComputedStyle(element);
  // A shorthand the engine did not split stands for both axes.
  const clipsX = clips(style.overflowX || style.overflow);
  const clipsY = clips(style.overflowY || style.overflow);
  let clip: InteractiveRect | null = null;
  if (clipsX || clipsY) {
    const r = element.getBoundingClientRect();
    const left = r.x + (parseFloat(style.borderLeftWidth) || 0);
    const top = r.y + (parseFloat(style.borderTopWidth) || 0);
    const right = r.x + r.width - (parseFloat(style.borderRightWidth) || 0);
    const bottom = r.y + r.height - (parseFloat(style.borderBottomWidth) || 0);
    clip = {
      x: clipsX ? left : -UNBOUNDED,
      y: clipsY ? top : -UNBOUNDED,
      w: clipsX ? right - left : 2 * UNBOUNDED,
      h: clipsY ? bottom - top : 2 * UNBOUNDED,
    };
  }
  const contain = style.contain ?? "";
  const holdsFixed =
    (style.transform !== "" && style.transform !== "none") ||
    (style.filter !== "" && style.filter !== "none") ||
    /\b(paint|layout|strict|content)\b/.test(contain);
  const facts = { position: style.position || "static", holdsFixed, clip };
  cache.set(element, facts);
  return facts;
}

// The part of an element's box its ancestors let be seen. An ancestor clips
// only what its box contains in the layout sense: a positioned popover
// escapes a scrolling list between it and its positioned ancestor, a fixed
// one escapes them all. The root and body clip to the window, which the host
// already does.
function visibleBoxOf(element: Element, cache: Map<Element, AncestorFacts>): InteractiveRect | null {
  let box = boxOf(element);
  let position = getComputedStyle(element).position || "static";
  const stop = element.ownerDocument.body;
  for (let a = element.parentElement; box && a && a !== stop && a !== element.ownerDocument.documentElement; a = a.parentElement) {
    const facts = factsOf(a, cache);
    const holds =
      position === "fixed" ? facts.holdsFixed : position === "absolute" ? facts.position !== "static" || facts.holdsFixed : true;
    if (!holds) continue;
    if (facts.clip) box = intersect(box, facts.clip);
    position = facts.position;
  }
  return box;
}

export function collectInteractiveRects(sources: RegionSources): InteractiveRect[] {
  const elements: Element[] = [];
  if (!sources.hidden()) {
    for (const root of sources.panelRoots()) elements.push(...root.querySelectorAll("[data-interactive]"));
    const tutorial = sources.tutorial();
    if (tutorial) elements.push(tutorial);
  }
  if (!sources.banner.hidden) elements.push(sources.banner);
  const rects: InteractiveRect[] = [];
  const ancestors = new Map<Element, AncestorFacts>();
  for (const element of elements) {
    if ((element as HTMLElement).hidden) continue;
    const box = visibleBoxOf(element, ancestors);
    if (box) rects.push(box);
  }
  return rects;
}

// Sends the page's clickable regions to the host, only when they changed:
// the region list is the only way the click-through window takes clicks, and
// it is asked for every 300 ms and after every layout change. `place` takes a
// box from the page's view to the window.
export class RegionReporter {
  private lastSent = "";

  constructor(
    private readonly sources: RegionSources,
    private readonly send: SendRects | null,
    private readonly place: (box: InteractiveRect) => InteractiveRect = (box) => box,
  ) {}

  // The regions, in the window: those sent, or those that were already.
  report(): InteractiveRect[] {
    if (!this.send) return [];
    const rects = collectInteractiveRects(this.sources).map(this.place);
    const json = JSON.stringify(rects);
    if (json === this.lastSent) return rects;
    // Remembered before the answer: a failed list is not sent again until
    // the layout changes.
    this.lastSent = json;
    this.send(rects).catch((error: unknown) => console.error("[veloro] falha ao reportar regiões interativas:", error));
    return rects;
  }
}
