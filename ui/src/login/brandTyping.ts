import type { BrandTypingTimings } from "./motionTokens";
import { wait } from "./wait";

const BRAND = "Veloro";
const HOLD_FULL_MS = 2800;
const HOLD_EMPTY_MS = 750;

// Types the brand name letter by letter, holds it, erases it, and starts
// over, for as long as `typing()` says so; the flag is checked before every
// letter so the loop ends within one step once the page unloads.
export async function runBrandTyping(target: HTMLElement, timings: BrandTypingTimings, typing: () => boolean): Promise<void> {
  while (typing()) {
    for (let shown = 1; shown <= BRAND.length; shown++) {
      await wait(timings.typeInMs);
      if (!typing()) return;
      target.textContent = BRAND.slice(0, shown);
    }
    await wait(HOLD_FULL_MS);
    for (let shown = BRAND.length - 1; shown >= 0; shown--) {
      await wait(timings.typeOutMs);
      if (!typing()) return;
      target.textContent = BRAND.slice(0, shown);
    }
    await wait(HOLD_EMPTY_MS);
  }
}
