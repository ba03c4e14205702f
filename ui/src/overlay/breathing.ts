// The panel's decorative motion, stepped by the page's own refresh tick
// instead of CSS animations. A running CSS animation repaints its area and
// composites the page at every display frame, sixty times a second; on a
// machine without a graphics device the logo's breathing dots alone cost
// about a tenth of a core during a round, and the attention pulse's glow a
// quarter.
//
// The dots and the glow take a new value at every other tick. Each value
// they take is a repaint of the page, and when nobody speaks or a notice is
// up they are what the page repaints for: at every tick they would cost a
// round on such a machine about one per cent of a core each. Eleven steps of
// a breath and five of a glow still read as the same slow swell on a 5 px dot
// and a 6 px ring.
import { SPEAKING_REFRESH_MS } from "./speaking";

// Dots breathe from full opacity to their dimmest and back, each way in
// 1.2 s, the logo's second dot 0.3 s behind the first.
export const BREATH_HALF_PERIOD_MS = 1200;
const SECOND_DOT_DELAY_MS = 300;
// The attention glow swells and fades once every 1.1 s.
export const PULSE_PERIOD_MS = 1100;
// How long the dots and the glow hold each value: two refresh ticks.
export const MOTION_STEP_MS = 2 * SPEAKING_REFRESH_MS;
// The block carets after a partial transcript line and a streaming answer
// blink once every 1.1 s, shown for the first 56 % of each period. As CSS
// animations of opacity WebKit hands them to its compositor, which then
// composites the page at every display frame for as long as a caret shows:
// all through a round.
export const CARET_PERIOD_MS = 1100;
const CARET_SHOWN_FRACTION = 0.56;

const BREATHING = ".session-toggle--recording .pill-logo__dot, .live-dot";
const PULSING = ".attention-pulse";
const BLINKING = ".transcript-line--partial:last-child, #response-body.cursor-blink, .msg-body.cursor-blink";

// Slow at both ends, as CSS's ease-in-out.
const easeInOut = (x: number): number => 0.5 - 0.5 * Math.cos(Math.PI * x);

// The start of the motion step `ms` falls in.
const stepStart = (ms: number): number => Math.floor(ms / MOTION_STEP_MS) * MOTION_STEP_MS;

const cycle = (ms: number, period: number): number => (((ms % period) + period) % period) / period;

// How far into its dimming a dot is: 0 at full opacity, 1 at its dimmest.
export function breathAt(ms: number, delayMs = 0): number {
  const t = cycle(ms - delayMs, 2 * BREATH_HALF_PERIOD_MS) * 2;
  return easeInOut(t < 1 ? t : 2 - t);
}

// How far the glow has swollen: 0 at rest, 1 at its widest and faintest.
export function pulseAt(ms: number): number {
  const t = cycle(ms, PULSE_PERIOD_MS) * 2;
  return easeInOut(t < 1 ? t : 2 - t);
}

// Whether the carets show: 1 in the first 56 % of each period, else 0.
export function caretAt(ms: number): number {
  return cycle(ms, CARET_PERIOD_MS) < CARET_SHOWN_FRACTION ? 1 : 0;
}

// A value written only when it changes: each write makes WebKit recompute
// the element's style and repaint it.
function put(element: HTMLElement, name: string, value: string): void {
  if (element.style.getPropertyValue(name) !== value) element.style.setProperty(name, value);
}

// One step: each breathing dot and pulsing control gets its curve's value for
// the start of the motion step `nowMs` falls in, each blinking caret's owner
// its caret for `nowMs`, as a custom property its style reads.
export function stepMotion(root: ParentNode, nowMs: number): void {
  const motionMs = stepStart(nowMs);
  for (const dot of root.querySelectorAll<HTMLElement>(BREATHING)) {
    const delay = dot.id === "logo-dot-2" ? SECOND_DOT_DELAY_MS : 0;
    put(dot, "--breath", breathAt(motionMs, delay).toFixed(2));
  }
  for (const control of root.querySelectorAll<HTMLElement>(PULSING)) {
    put(control, "--pulse", pulseAt(motionMs).toFixed(2));
  }
  for (const owner of root.querySelectorAll<HTMLElement>(BLINKING)) {
    put(owner, "--caret", String(caretAt(nowMs)));
  }
}
