// The local history of rounds and the live copy of the round in progress,
// which a crash leaves behind for the next start to file.
export const HISTORY_KEY = "veloro.history";
export const LIVE_KEY = "veloro.transcript.live";
export const HISTORY_LIMIT = 50;
export const MIN_RECOVERED_CHARS = 40;

export interface HistoryEntry {
  id: string;
  ts: string;
  chars: number;
  text: string;
}

function newId(now: number): string {
  return typeof crypto !== "undefined" && typeof crypto.randomUUID === "function" ? crypto.randomUUID() : String(now);
}

export class History {
  constructor(
    private readonly storage: Storage | null,
    private readonly now: () => number = Date.now,
  ) {}

  saveToHistory(text: string): void {
    try {
      if (!this.storage) throw new Error("armazenamento local indisponível");
      const stored: unknown = JSON.parse(this.storage.getItem(HISTORY_KEY) ?? "[]");
      if (!Array.isArray(stored)) throw new Error("histórico local ilegível");
      const at = this.now();
      const entries = [...stored, { id: newId(at), ts: new Date(at).toISOString(), chars: text.length, text }];
      while (entries.length > HISTORY_LIMIT) entries.shift();
      this.storage.setItem(HISTORY_KEY, JSON.stringify(entries));
    } catch (error) {
      console.warn("[veloro] falha ao salvar transcrição no histórico local:", error);
    }
  }

  saveLiveTranscript(rolling: string): void {
    const text = rolling.trim();
    if (!text) return;
    try {
      this.storage?.setItem(LIVE_KEY, JSON.stringify({ ts: new Date(this.now()).toISOString(), text }));
    } catch {
      // A full storage keeps the previous live copy; the round goes on.
    }
  }

  clearLiveTranscript(): void {
    try {
      this.storage?.removeItem(LIVE_KEY);
    } catch {
      // Nothing to clear where nothing could be stored.
    }
  }

  // A round that never ended (crash, forced close, reload) is filed now.
  recoverLiveTranscript(): void {
    try {
      const record: unknown = JSON.parse(this.storage?.getItem(LIVE_KEY) ?? "null");
      const text = typeof record === "object" && record !== null ? (record as { text?: unknown }).text : undefined;
      if (typeof text === "string" && text.trim().length >= MIN_RECOVERED_CHARS) this.saveToHistory(text.trim());
    } catch {
      // Malformed: dropped below like any other record.
    }
    this.clearLiveTranscript();
  }
}
