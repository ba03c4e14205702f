import type { GripCorner } from "./elements";
import { clampHeight, clampPosX, clampPosY, clampWidth, type OverlayPrefs } from "./store";

export interface ViewportSize {
  width: number;
  height: number;
}

export type Geometry = Pick<OverlayPrefs, "posX" | "posY" | "largura" | "altura">;

export interface Point {
  x: number;
  y: number;
}

export function dragPosition(pointer: Point, offset: Point, largura: number, viewport: ViewportSize): Pick<OverlayPrefs, "posX" | "posY"> {
  return {
    posX: clampPosX(pointer.x - offset.x, largura, viewport.width),
    posY: clampPosY(pointer.y - offset.y, viewport.height),
  };
}

// A resize keeps the opposite corner in place, except where a clamp stops it.
export function resizeGeometry(start: Geometry, corner: GripCorner, dx: number, dy: number, viewport: ViewportSize): Partial<Geometry> {
  const left = corner === "tl" || corner === "bl";
  const top = corner === "tl" || corner === "tr";
  const largura = clampWidth(left ? start.largura - dx : start.largura + dx, viewport.width);
  const altura = clampHeight(top ? start.altura - dy : start.altura + dy, viewport.height);
  const posX = clampPosX(left ? start.posX + (start.largura - largura) : start.posX, largura, viewport.width);
  const patch: Partial<Geometry> = { largura, altura, posX };
  if (top) patch.posY = clampPosY(start.posY + (start.altura - altura), viewport.height);
  return patch;
}

export function expandedGeometry(viewport: ViewportSize): Geometry {
  const largura = clampWidth(viewport.width - 24, viewport.width);
  return {
    largura,
    altura: clampHeight(viewport.height - 110, viewport.height),
    posX: clampPosX(12, largura, viewport.width),
    posY: clampPosY(12, viewport.height),
  };
}

// The same panel, clamped into a viewport that changed size.
export function fitToViewport(current: Geometry, viewport: ViewportSize): Geometry {
  const largura = clampWidth(current.largura, viewport.width);
  return {
    largura,
    altura: clampHeight(current.altura, viewport.height),
    posX: clampPosX(current.posX, largura, viewport.width),
    posY: clampPosY(current.posY, viewport.height),
  };
}
