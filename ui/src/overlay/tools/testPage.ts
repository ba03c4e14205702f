import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { pageElements } from "../elements";
import { PanelList } from "../panels";

const markup = readFileSync(resolve(import.meta.dirname, "../../../index.html"), "utf8");

// The overlay page's real markup in jsdom, for the tests of the tools that
// work on the panel. jsdom lays nothing out: boxes are given by `place`.
export function loadOverlayPage() {
  document.documentElement.innerHTML = markup;
  const page = pageElements();
  return { page, panels: new PanelList(page.mainPanel, null) };
}

export function place(element: Element, x: number, y: number, w: number, h: number): void {
  element.getBoundingClientRect = () => ({ x, y, width: w, height: h, left: x, top: y, right: x + w, bottom: y + h, toJSON: () => ({}) });
}
