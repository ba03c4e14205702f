// Types for the tests that play the browser extension on a tab.

export class PairingError extends Error {
  readonly code: string;
}

export interface TabMessage {
  t: string;
  [field: string]: unknown;
}

export class TabExtension {
  static pair(origin: string, codigo: string, options?: { titulo?: string }): Promise<TabExtension>;
  readonly grupoId: string;
  readonly received: TabMessage[];
  seen(match: (message: TabMessage) => boolean): Promise<TabMessage>;
  next(match: (message: TabMessage) => boolean): Promise<TabMessage>;
  transcript(text: string, options?: { isFinal?: boolean }): void;
  use(segundos: number): Promise<TabMessage>;
  close(): Promise<void>;
}
