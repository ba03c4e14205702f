// A clickable region in the page's CSS pixels, relative to the window.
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

export function collectInteractiveRects(sources: RegionSources): InteractiveRect[] {
  const elements: Element[] = [];
  if (!sources.hidden()) {
    for (const root of sources.panelRoots()) elements.push(...root.querySelectorAll("[data-interactive]"));
    const tutorial = sources.tutorial();
    if (tutorial) elements.push(tutorial);
  }
  if (!sources.banner.hidden) elements.push(sources.banner);
  const rects: InteractiveRect[] = [];
  for (const element of elements) {
    if ((element as HTMLElement).hidden) continue;
    const box = boxOf(element);
    if (box) rects.push(box);
  }
  return rects;
}

// Sends the page's clickable regions to the host, only when they changed:
// the region list is the only way the click-through window takes clicks, and
// it is asked for every 300 ms and after every layout change.
export class RegionReporter {
  private lastSent = "";

  constructor(
    private readonly sources: RegionSources,
    private readonly send: SendRects | null,
  ) {}

  report(): void {
    if (!this.send) return;
    const rects = collectInteractiveRects(this.sources);
    const json = JSON.stringify(rects);
    if (json === this.lastSent) return;
    // Remembered before the answer: a failed list is not sent again until
    // the layout changes.
    this.lastSent = json;
    this.send(rects).catch((error: unknown) => console.error("[veloro] falha ao reportar regiões interativas:", error));
  }
}
