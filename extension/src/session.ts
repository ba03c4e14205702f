// What the popup shows of the one tab the extension streams: kept by the
// service worker in the browser's session storage, so it outlives the popup
// and a suspended worker, and is gone when the browser closes.

export type Estado = "conectando" | "ouvindo" | "pausado" | "sem_credito" | "desconectado";

export const ESTADO_LABEL: Record<Estado, string> = {
  conectando: "conectando…",
  ouvindo: "ouvindo",
  pausado: "pausado",
  sem_credito: "sem crédito",
  desconectado: "desconectado",
};

export interface Budget {
  segundosRestantes: number;
  fontesAtivas: number;
  creditosCarteira: number;
}

export interface Sessao {
  estado: Estado;
  tabId: number | null;
  // The site the tab was on when the user connected it.
  origem: string | null;
  titulo: string;
  codigo: string;
  grupo: { id: string; nome: string | null } | null;
  budget: Budget | null;
  mensagem: string | null;
}

export const SEM_SESSAO: Sessao = {
  estado: "desconectado",
  tabId: null,
  origem: null,
  titulo: "",
  codigo: "",
  grupo: null,
  budget: null,
  mensagem: null,
};

export const SESSAO_KEY = "sessao";

export const MENSAGEM_ESGOTADO = "crédito do grupo esgotado";

export function budgetLine(budget: Budget): string {
  const min = Math.floor(Math.max(0, budget.segundosRestantes) / 60);
  return `~${min} min (${budget.fontesAtivas} fonte(s)) · carteira ${budget.creditosCarteira} créd`;
}

// A capture is running (or being set up) for the session's tab.
export function streaming(sessao: Sessao): boolean {
  return sessao.estado === "conectando" || sessao.estado === "ouvindo" || sessao.estado === "pausado";
}
