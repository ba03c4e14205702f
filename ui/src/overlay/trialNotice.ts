import type { TrialStt } from "../gateway/types";

export interface TrialThreshold {
  threshold: 20 | 5;
  minutes: number;
}

// Which trial warning is due, if any: 20 % and 5 % of the trial left, each
// once per page load. A first look at or below 5 % warns only for 5.
export class TrialWarnings {
  private readonly shown = new Set<number>();

  due(trial: TrialStt | undefined): TrialThreshold | null {
    if (!trial || !(trial.segundosTotais > 0) || !(trial.segundosRestantes > 0)) return null;
    const percent = (trial.segundosRestantes / trial.segundosTotais) * 100;
    const threshold = percent <= 5 ? 5 : percent <= 20 ? 20 : null;
    if (threshold === null || this.shown.has(threshold)) return null;
    this.shown.add(threshold);
    return { threshold, minutes: Math.max(1, Math.floor(trial.segundosRestantes / 60)) };
  }
}
