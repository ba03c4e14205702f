// Every writer of the prefs clamps before dispatching; the reducers never do.

const within = (low: number, high: number, v: number): number => Math.min(high, Math.max(low, v));

export const clampOpacity = (v: number): number => within(35, 100, v);

export const clampBlur = (v: number): number => within(0, 30, v);

// The lower bound wins over the viewport: the panel never gets narrower than
// 300 px, even on a viewport too small to hold it.
export const clampWidth = (w: number, viewportW: number): number => Math.min(Math.max(300, w), Math.max(300, viewportW - 24));

export const clampHeight = (h: number, viewportH: number): number => Math.min(Math.max(220, h), Math.max(220, viewportH - 120));

export const clampPosX = (x: number, width: number, viewportW: number): number =>
  Math.min(Math.max(8, x), Math.max(8, viewportW - (width + 16)));

export const clampPosY = (y: number, viewportH: number): number => Math.min(Math.max(8, y), Math.max(8, viewportH - 240));
