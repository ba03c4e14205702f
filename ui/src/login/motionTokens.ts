export interface BrandTypingTimings {
  typeInMs: number;
  typeOutMs: number;
}

export const FALLBACK_TIMINGS: BrandTypingTimings = { typeInMs: 160, typeOutMs: 70 };

// A CSS time ("0.16s", "70ms") in milliseconds; null for anything else or a
// time that is not positive.
export function cssTimeMs(value: string): number | null {
  const match = /^([+-]?(?:\d+\.?\d*|\.\d+))(ms|s)$/i.exec(value.trim());
  if (!match) return null;
  const ms = Number(match[1]) * (match[2].toLowerCase() === "s" ? 1000 : 1);
  return ms > 0 ? ms : null;
}

// The wordmark's pace belongs to the design tokens, so it is read from the
// computed root style rather than kept here.
export function brandTypingTimings(root: Element = document.documentElement): BrandTypingTimings {
  const style = getComputedStyle(root);
  return {
    typeInMs: cssTimeMs(style.getPropertyValue("--motion-brand-type-in")) ?? FALLBACK_TIMINGS.typeInMs,
    typeOutMs: cssTimeMs(style.getPropertyValue("--motion-brand-type-out")) ?? FALLBACK_TIMINGS.typeOutMs,
  };
}
