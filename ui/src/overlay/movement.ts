import { gripCorner, type GripCorner, type PageElements } from "./elements";
import { dragPosition, expandedGeometry, fitToViewport, resizeGeometry, type Geometry, type Point, type ViewportSize } from "./geometry";
import { overlayState, prefsPatched, type OverlayStore } from "./store";

interface Resize {
  corner: GripCorner;
  start: Geometry;
  pointer: Point;
}

export interface MovementDeps {
  store: OverlayStore;
  page: PageElements;
  viewport: () => ViewportSize;
  reportInteractiveRects: () => void;
}

function geometryOf(store: OverlayStore): Geometry {
  const { posX, posY, largura, altura } = overlayState(store).prefs;
  return { posX, posY, largura, altura };
}

// A press on these parts of the header acts on the part, not on the panel.
function startsDrag(target: EventTarget | null, page: PageElements): boolean {
  if (!(target instanceof Element)) return false;
  return !target.closest("button, input, select, textarea") && !page.statusPill.contains(target);
}

// Moving the main panel by its header, resizing it from its four grips, the
// full-screen expand, and keeping it inside a viewport that changes size.
// The pointer is read on the screen: the view the page draws in moves along
// with the panel (see sheetView.ts), the screen under it does not.
export class PanelMovement {
  private drag: Point | null = null;
  private resize: Resize | null = null;
  private expanded: Geometry | null = null;

  constructor(private readonly deps: MovementDeps) {}

  install(win: Window): void {
    const { page } = this.deps;
    page.dragHandle.addEventListener("pointerdown", (e) => this.pressHeader(e));
    for (const grip of page.grips) grip.addEventListener("pointerdown", (e) => this.pressGrip(e, grip));
    page.groupExpand.addEventListener("click", () => this.toggleExpand());
    win.addEventListener("pointermove", (e) => this.move(e));
    win.addEventListener("pointerup", () => this.release());
    win.addEventListener("resize", () => this.fitViewport());
  }

  pressHeader(e: PointerEvent): void {
    if (!startsDrag(e.target, this.deps.page)) return;
    e.preventDefault();
    const { posX, posY } = geometryOf(this.deps.store);
    this.drag = { x: e.screenX - posX, y: e.screenY - posY };
    this.deps.page.dragHandle.classList.add("panel-header--dragging");
    capture(this.deps.page.dragHandle, e);
  }

  pressGrip(e: PointerEvent, grip: HTMLElement): void {
    e.preventDefault();
    e.stopPropagation();
    if (this.expanded) {
      this.expanded = null;
      this.deps.page.groupExpand.classList.remove("on");
    }
    this.resize = { corner: gripCorner(grip), start: geometryOf(this.deps.store), pointer: { x: e.screenX, y: e.screenY } };
    capture(grip, e);
  }

  move(e: PointerEvent): void {
    const { store } = this.deps;
    if (this.resize) {
      const { corner, start, pointer } = this.resize;
      store.dispatch(prefsPatched(resizeGeometry(start, corner, e.screenX - pointer.x, e.screenY - pointer.y, this.deps.viewport())));
    } else if (this.drag) {
      const pointer = { x: e.screenX, y: e.screenY };
      store.dispatch(prefsPatched(dragPosition(pointer, this.drag, geometryOf(store).largura, this.deps.viewport())));
    }
  }

  release(): void {
    this.drag = null;
    this.resize = null;
    this.deps.page.dragHandle.classList.remove("panel-header--dragging");
  }

  toggleExpand(): void {
    const { store, page } = this.deps;
    if (this.expanded) {
      store.dispatch(prefsPatched(this.expanded));
      this.expanded = null;
      page.groupExpand.classList.remove("on");
    } else {
      this.expanded = geometryOf(store);
      store.dispatch(prefsPatched(expandedGeometry(this.deps.viewport())));
      page.groupExpand.classList.add("on");
    }
    this.deps.reportInteractiveRects();
  }

  fitViewport(): void {
    this.deps.store.dispatch(prefsPatched(fitToViewport(geometryOf(this.deps.store), this.deps.viewport())));
  }
}

function capture(element: Element, e: PointerEvent): void {
  try {
    element.setPointerCapture(e.pointerId);
  } catch {
    // A synthetic or already-released pointer cannot be captured; the
    // window-level listeners still follow it.
  }
}
