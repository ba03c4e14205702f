// The live socket's messages as the pages read them. Frames that are not a
// JSON object with a text `t` are dropped; unknown types pass and are ignored.

export interface LiveMessage {
  t: string;
  [field: string]: unknown;
}

export interface TranscriptMessage extends LiveMessage {
  t: "transcript";
  grupoId?: unknown;
  source?: { title?: unknown };
  isFinal?: unknown;
  text?: unknown;
}

export interface BudgetMessage extends LiveMessage {
  t: "budget";
  grupoId?: unknown;
  segundosRestantes?: unknown;
  fontesAtivas?: unknown;
  creditosCarteira?: unknown;
}

export function parseLiveMessage(data: unknown): LiveMessage | null {
  if (typeof data !== "string") return null;
  try {
    const value: unknown = JSON.parse(data);
    if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
    return typeof (value as LiveMessage).t === "string" ? (value as LiveMessage) : null;
  } catch {
    return null;
  }
}

// A group id as the socket gave it, or null when there is none.
export function groupIdOf(message: LiveMessage): string | null {
  return typeof message.grupoId === "string" ? message.grupoId : null;
}

export function tabTitleOf(message: TranscriptMessage): string | null {
  const title = message.source?.title;
  return typeof title === "string" && title !== "" ? title : null;
}

const shown = (value: unknown): string => (value === undefined || value === null ? "?" : String(value));

// "⏳ ~2 min (1 fonte(s)) · carteira 5 créd"; missing seconds count as none.
export function budgetText(message: BudgetMessage): string {
  const seconds = Number(message.segundosRestantes ?? 0);
  const minutes = Number.isFinite(seconds) ? Math.floor(seconds / 60) : 0;
  return `⏳ ~${minutes} min (${shown(message.fontesAtivas)} fonte(s)) · carteira ${shown(message.creditosCarteira)} créd`;
}

export const EXHAUSTED_TEXT = "🛑 crédito do grupo acabou";

// One line of a transcript box: partial results are marked with "… ".
export function transcriptLine(message: TranscriptMessage): { text: string; final: boolean } {
  const final = message.isFinal === true;
  const text = message.text === undefined || message.text === null ? "" : String(message.text);
  return { text: final ? text : `… ${text}`, final };
}
