import { panelElements, type PanelElements } from "./elements";

export type AutoNivel = "economico" | "avancado" | "maximo";

// One panel on the page: the main panel first, duplicates after it. Their
// elements are always looked up inside the panel's own root, because a
// duplicate is a deep copy carrying the same ids.
export interface PanelRecord {
  id: string;
  root: HTMLElement;
  el: PanelElements;
  selectedIntent: string;
  intentMenuBuilt: boolean;
  legendaOn: boolean;
  autoCommentEnabled: boolean;
  autoNivel: AutoNivel;
  lastAutoLen: number;
  autoTimer: ReturnType<typeof setInterval> | null;
}

function readStored(storage: Storage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function isAutoNivel(value: string | null): value is AutoNivel {
  return value === "economico" || value === "avancado" || value === "maximo";
}

function record(id: string, root: HTMLElement, autoCommentEnabled: boolean, autoNivel: AutoNivel): PanelRecord {
  return {
    id,
    root,
    el: panelElements(root),
    selectedIntent: "reuniao",
    intentMenuBuilt: false,
    legendaOn: false,
    autoCommentEnabled,
    autoNivel,
    lastAutoLen: 0,
    autoTimer: null,
  };
}

export class PanelList {
  readonly records: PanelRecord[];

  constructor(mainRoot: HTMLElement, storage: Storage | null) {
    const nivel = readStored(storage, "veloro.autoComment.nivel");
    const main = record("g1", mainRoot, readStored(storage, "veloro.autoComment") === "1", isAutoNivel(nivel) ? nivel : "economico");
    this.records = [main];
  }

  get main(): PanelRecord {
    return this.records[0];
  }

  get duplicates(): PanelRecord[] {
    return this.records.slice(1);
  }

  // A duplicate starts on the main intent with automatic comments off; its
  // id counts the panels on the page, itself included.
  add(root: HTMLElement): PanelRecord {
    const duplicate = record(`g${this.records.length + 1}`, root, false, "economico");
    this.records.push(duplicate);
    return duplicate;
  }

  // The main panel is never removed. Answers whether the panel was listed.
  remove(panel: PanelRecord): boolean {
    const index = this.records.indexOf(panel);
    if (index <= 0) return false;
    this.records.splice(index, 1);
    return true;
  }

  roots(): HTMLElement[] {
    return this.records.map((r) => r.root);
  }
}
