import type { Point } from "../geometry";
import type { PanelList, PanelRecord } from "../panels";
import { installTranscriptControls } from "../transcriptControls";

export const DUPLICATE_OFFSET_PX = 28;
export const DUPLICATE_STACKING = 6;
export const DUPLICATE_RESPONSE_EMPTY = "a primeira sugestão aparece aqui quando a conversa começar";
export const DUPLICATE_ENTREGA_EMPTY = "o resultado escolhido aparece aqui";

// What still works on a duplicate: closing it, and the view of its mirrored
// transcript (follow or freeze, copy). Everything else of the copy — the
// ask field, chips, intent, automatic comments, settings, the round's
// controls — is a picture of the main panel and is disabled so it reads as
// one; asking and acting stay on the main panel.
const LIVE_CONTROLS = "#panel-hide, #transcript-autoscroll, #transcript-copy";

export interface DuplicateDeps {
  panels: PanelList;
  // The page's root, where duplicates are placed, and the main stack they
  // are offset from.
  app: HTMLElement;
  stack: HTMLElement;
  rollingTranscript: (() => string) | null;
  setPointerLock: (locked: boolean) => void;
  reportInteractiveRects: () => void;
}

// Right and down of the stack, unless the copy would then cross the edge of
// the screen: the stack's default place is 24 px from the right edge, so a
// copy 28 px to the right would already lose its border, and the next ones
// their close button. Those go left (or up) by as much instead.
export function cascade(start: number, offset: number, size: number, room: number): number {
  return start + offset + size <= room ? start + offset : Math.max(0, start - offset);
}

// The lines of the main transcript whose content changed, at any depth,
// their classes included (a partial line turning final). Lines added or
// removed need no mark: they have no copy yet, or no longer a place. The
// body's own attributes are the main panel's view (its frozen scroll), not
// content.
function changedLines(records: readonly MutationRecord[], body: Node): Set<Node> {
  const lines = new Set<Node>();
  for (const record of records) {
    let node: Node | null = record.target;
    if (node === body) continue;
    while (node && node.parentNode !== body) node = node.parentNode;
    if (node) lines.add(node);
  }
  return lines;
}

// A duplicate's transcript stays at its end unless its user froze it.
function followEnd(body: HTMLElement): void {
  if (body.dataset.autoscroll !== "off") body.scrollTop = body.scrollHeight;
}

// Makes `body`'s children exactly `wanted`, in order, moving as few as
// it can: nodes no longer wanted go, wanted ones come in where they belong.
function reconcile(body: Node, wanted: readonly Node[]): void {
  const keep = new Set(wanted);
  let at = body.firstChild;
  const dropUnwanted = () => {
    while (at && !keep.has(at)) {
      const next: ChildNode | null = at.nextSibling;
      at.remove();
      at = next;
    }
  };
  for (const node of wanted) {
    dropUnwanted();
    if (at === node) at = at.nextSibling;
    else body.insertBefore(node, at);
  }
  dropUnwanted();
}

function emptyState(body: HTMLElement, text: string): void {
  const p = body.ownerDocument.createElement("p");
  p.className = "empty-state";
  p.textContent = text;
  body.replaceChildren(p);
}

function child<T extends Element>(root: HTMLElement, selector: string): T {
  const element = root.querySelector<T>(selector);
  if (!element) throw new Error(`elemento ausente no painel duplicado: ${selector}`);
  return element;
}

// Duplicated panels: further views of the same conversation, each placed
// over the page, movable by its header and closed by its "✕". Their
// transcript mirrors the main one. Nothing of them is stored.
export class PanelDuplicates {
  private hidden = false;
  // Per duplicate: each line of the main transcript and its copy there.
  private readonly copies = new Map<PanelRecord, Map<Node, Node>>();

  constructor(private readonly deps: DuplicateDeps) {
    // Any change of the main transcript, however deep: a new line, a
    // partial's text growing or turning final, the panel cleared for a new
    // round.
    new MutationObserver((records) => this.onTranscriptChange(records)).observe(this.source, {
      childList: true,
      subtree: true,
      characterData: true,
      attributes: true,
    });
  }

  private get source(): HTMLElement {
    return this.deps.panels.main.el.transcriptBody;
  }

  duplicatePanel(): PanelRecord {
    const { panels, app, stack } = this.deps;
    const offset = DUPLICATE_OFFSET_PX * panels.records.length;
    const main = panels.main.root;
    const clone = main.cloneNode(true) as HTMLElement;
    const origin = app.getBoundingClientRect();
    const corner = stack.getBoundingClientRect();
    const size = main.getBoundingClientRect();
    clone.classList.add("panel-duplicate");
    Object.assign(clone.style, {
      position: "absolute",
      left: `${Math.round(cascade(corner.left - origin.left, offset, size.width, origin.width))}px`,
      top: `${Math.round(cascade(corner.top - origin.top, offset, size.height, origin.height))}px`,
      width: `${Math.round(size.width)}px`,
      zIndex: String(DUPLICATE_STACKING),
      visibility: this.hidden ? "hidden" : "",
    });
    for (const control of clone.querySelectorAll<HTMLButtonElement | HTMLInputElement>("button, input, select, textarea")) {
      if (!control.matches(LIVE_CONTROLS)) control.disabled = true;
    }
    app.append(clone);

    const panel = panels.add(clone);
    // Right after the deep copy its lines are those of the main transcript,
    // in the same order.
    const lines = [...panel.el.transcriptBody.childNodes];
    this.copies.set(panel, new Map([...this.source.childNodes].map((line, i) => [line, lines[i]])));
    emptyState(panel.el.responseBody, DUPLICATE_RESPONSE_EMPTY);
    emptyState(panel.el.entregaBody, DUPLICATE_ENTREGA_EMPTY);
    panel.el.chipsRow.hidden = true;
    this.makePanelDraggable(panel);
    child(clone, "#panel-hide").addEventListener("click", () => this.removePanel(panel));
    installTranscriptControls({
      autoscrollButton: child<HTMLButtonElement>(clone, "#transcript-autoscroll"),
      copyButton: panel.el.transcriptCopy,
      body: panel.el.transcriptBody,
      rollingTranscript: this.deps.rollingTranscript,
    });
    this.mirrorTranscript();
    this.deps.reportInteractiveRects();
    return panel;
  }

  removePanel(panel: PanelRecord): void {
    if (!this.deps.panels.remove(panel)) return;
    this.copies.delete(panel);
    panel.root.remove();
    this.deps.reportInteractiveRects();
  }

  // A partial rewrites its own line only: the duplicates swap that line's
  // copy and leave the rest of a long transcript alone. Lines coming or
  // going take the whole mirror.
  private onTranscriptChange(records: readonly MutationRecord[]): void {
    const changed = changedLines(records, this.source);
    const linesMoved = records.some((r) => r.target === this.source && r.type === "childList");
    if (linesMoved) {
      this.mirrorTranscript(changed);
      return;
    }
    for (const panel of this.deps.panels.duplicates) {
      const copies = this.copies.get(panel);
      if (!copies) continue;
      for (const line of changed) {
        const copy = line.cloneNode(true);
        const old = copies.get(line);
        old?.parentNode?.replaceChild(copy, old);
        copies.set(line, copy);
      }
      followEnd(panel.el.transcriptBody);
    }
  }

  // Brings every duplicate's transcript to the main one's content. Lines
  // that did not change keep their copies, so a partial rewritten on a long
  // transcript costs one line, not the whole transcript, per duplicate.
  mirrorTranscript(changed: ReadonlySet<Node> = new Set()): void {
    for (const panel of this.deps.panels.duplicates) {
      const body = panel.el.transcriptBody;
      const previous = this.copies.get(panel) ?? new Map<Node, Node>();
      const current = new Map<Node, Node>();
      for (let line = this.source.firstChild; line; line = line.nextSibling) {
        const copy = changed.has(line) ? undefined : previous.get(line);
        current.set(line, copy ?? line.cloneNode(true));
      }
      this.copies.set(panel, current);
      reconcile(body, [...current.values()]);
      followEnd(body);
    }
  }

  // Duplicates hide and show with the overlay.
  setHidden(hidden: boolean): void {
    this.hidden = hidden;
    for (const { root } of this.deps.panels.duplicates) root.style.visibility = hidden ? "hidden" : "";
  }

  // A duplicate moves freely: it is neither kept inside the viewport nor
  // remembered.
  makePanelDraggable(panel: PanelRecord): void {
    const { root } = panel;
    const header = child<HTMLElement>(root, ".panel-header");
    const pill = child(root, ".status-pill");
    const win = root.ownerDocument.defaultView;
    header.addEventListener("pointerdown", (e) => {
      const target = e.target;
      if (!win || !(target instanceof Element) || target.closest("button, input, select, textarea") || pill.contains(target)) return;
      e.preventDefault();
      // On the screen, as the main panel's drag: the view moves under the
      // pointer as the panels do.
      const box = root.getBoundingClientRect();
      const sheet = this.deps.app.getBoundingClientRect();
      const grab: Point = { x: e.screenX - (box.left - sheet.left), y: e.screenY - (box.top - sheet.top) };
      const drag = new AbortController();
      const end = () => {
        drag.abort();
        header.classList.remove("panel-header--dragging");
        this.deps.setPointerLock(false);
      };
      win.addEventListener("pointermove", (move) => this.moveTo(root, { x: move.screenX - grab.x, y: move.screenY - grab.y }), {
        signal: drag.signal,
      });
      win.addEventListener("pointerup", end, { signal: drag.signal });
      win.addEventListener("pointercancel", end, { signal: drag.signal });
      header.classList.add("panel-header--dragging");
      try {
        header.setPointerCapture(e.pointerId);
      } catch {
        // A synthetic pointer cannot be captured; the window still follows it.
      }
      this.deps.setPointerLock(true);
    });
  }

  // `corner` on the sheet.
  private moveTo(root: HTMLElement, corner: Point): void {
    root.style.left = `${Math.round(corner.x)}px`;
    root.style.top = `${Math.round(corner.y)}px`;
    this.deps.reportInteractiveRects();
  }
}
