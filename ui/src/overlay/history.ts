// The local history of rounds and the live copy of the round in progress,
// which a crash leaves behind for the next start to file.
export const HISTORY_KEY = "veloro.history";
export const LIVE_KEY = "veloro.transcript.live";
// Where an unreadable history is kept, untouched, before a new one starts.
export const UNREADABLE_HISTORY_KEY_PREFIX = "veloro.history.ilegivel.";
export const HISTORY_LIMIT = 50;
export const MIN_RECOVERED_CHARS = 40;

export type RoundOrigin = "whatsapp";

export interface HistoryEntry {
  id: string;
  ts: string;
  chars: number;
  text: string;
  // Absent for an ordinary round.
  origem?: RoundOrigin;
}

function newId(now: number): string {
  return typeof crypto !== "undefined" && typeof crypto.randomUUID === "function" ? crypto.randomUUID() : String(now);
}

// Browsers name a full storage differently; each one's name for it.
function isQuotaExceeded(error: unknown): boolean {
  if (!(error instanceof DOMException)) return false;
  return error.name === "QuotaExceededError" || error.name === "NS_ERROR_DOM_QUOTA_REACHED" || error.code === 22 || error.code === 1014;
}

export class History {
  constructor(
    private readonly storage: Storage | null,
    private readonly now: () => number = Date.now,
  ) {}

  // True once the history holds the round. A full storage gives up the
  // oldest rounds, one at a time, until the new one fits.
  saveToHistory(text: string, origem?: RoundOrigin): boolean {
    try {
      if (!this.storage) throw new Error("armazenamento local indisponível");
      const at = this.now();
      const entry: HistoryEntry = { id: newId(at), ts: new Date(at).toISOString(), chars: text.length, text, ...(origem ? { origem } : {}) };
      const entries = [...this.readEntries(this.storage, at), entry];
      while (entries.length > HISTORY_LIMIT) entries.shift();
      for (;;) {
        try {
          this.storage.setItem(HISTORY_KEY, JSON.stringify(entries));
          return true;
        } catch (error) {
          if (!isQuotaExceeded(error) || entries.length === 1) throw error;
          entries.shift();
        }
      }
    } catch (error) {
      console.warn("[veloro] falha ao salvar transcrição no histórico local:", error);
      return false;
    }
  }

  // An unreadable history is set aside under a key of its own, so writing a
  // new one loses nothing; when it cannot be set aside, nothing is written.
  private readEntries(storage: Storage, at: number): unknown[] {
    const raw = storage.getItem(HISTORY_KEY);
    if (raw === null) return [];
    let stored: unknown;
    try {
      stored = JSON.parse(raw);
    } catch {
      stored = undefined;
    }
    if (Array.isArray(stored)) return stored;
    storage.setItem(`${UNREADABLE_HISTORY_KEY_PREFIX}${new Date(at).toISOString()}`, raw);
    storage.removeItem(HISTORY_KEY);
    return [];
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

  // A round that never ended (crash, forced close, reload, a save that
  // failed) is filed now. Its live copy goes only once the history holds it.
  recoverLiveTranscript(): void {
    let text: unknown;
    try {
      const record: unknown = JSON.parse(this.storage?.getItem(LIVE_KEY) ?? "null");
      text = typeof record === "object" && record !== null ? (record as { text?: unknown }).text : undefined;
    } catch {
      // Malformed: dropped below like any other record.
    }
    if (typeof text === "string" && text.trim().length >= MIN_RECOVERED_CHARS && !this.saveToHistory(text.trim())) return;
    this.clearLiveTranscript();
  }
}
