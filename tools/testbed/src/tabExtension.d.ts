// Types for the tests that play the browser extension on a tab.

export class PairingError extends Error {
  readonly code: string;
}

export interface TabMessage {
  t: string;
  [field: string]: unknown;
}

export class TabExtension {
  /** The speech stand-in's line for `seconds` of speech: final, or the interim one after each whole second. */
  static heard(seconds: number, options?: { interim?: boolean }): string;
  static pair(origin: string, codigo: string, options?: { titulo?: string }): Promise<TabExtension>;
  readonly grupoId: string;
  readonly received: TabMessage[];
  readonly budget: TabMessage | null;
  title(titulo: string): void;
  /** Speech (a loud tone), then unless `end` is false the silence that ends the utterance. */
  speak(seconds: number, options?: { end?: boolean }): void;
  silence(seconds: number): void;
  seen(match: (message: TabMessage) => boolean): Promise<TabMessage>;
  next(match: (message: TabMessage) => boolean): Promise<TabMessage>;
  close(): Promise<void>;
}
