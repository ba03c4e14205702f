export const ECHO_WINDOW_MS = 8000;
export const ECHO_MIN_CHARS = 12;
export const ECHO_OVERLAP_THRESHOLD = 0.82;

export function normalizeForEcho(text: string): string {
  return text
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9\s]/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

// Measured against the smaller set, so a short phrase the microphone caught
// from a longer sentence on the loudspeaker still scores 1.
export function wordOverlapRatio(micText: string, systemText: string): number {
  const mic = new Set(micText.split(" ").filter(Boolean));
  const system = new Set(systemText.split(" ").filter(Boolean));
  if (mic.size === 0 || system.size === 0) return 0;
  let shared = 0;
  for (const word of mic) if (system.has(word)) shared += 1;
  return shared / Math.min(mic.size, system.size);
}

// The computer audio's recent finals, against which microphone text is
// checked: without headphones the microphone hears the loudspeaker.
export class EchoGuard {
  private recent: { text: string; at: number }[] = [];

  recordSystemFinal(text: string, now: number): void {
    const normalized = normalizeForEcho(text);
    if (normalized.length >= ECHO_MIN_CHARS) this.recent.push({ text: normalized, at: now });
  }

  isEcho(micText: string, now: number): boolean {
    const normalized = normalizeForEcho(micText);
    if (normalized.length < ECHO_MIN_CHARS) return false;
    let stale = 0;
    while (stale < this.recent.length && now - this.recent[stale].at > ECHO_WINDOW_MS) stale += 1;
    if (stale > 0) this.recent = this.recent.slice(stale);
    return this.recent.some((entry) => wordOverlapRatio(normalized, entry.text) >= ECHO_OVERLAP_THRESHOLD);
  }

  clear(): void {
    this.recent = [];
  }
}
