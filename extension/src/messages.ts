import type { Sessao } from "./session";

// Messages between the extension's own pages. chrome.runtime.sendMessage
// reaches every page of the extension, so each names the page it is for.

export type ToBackground =
  | { alvo: "background"; t: "conectar"; tabId: number; codigo: string }
  | { alvo: "background"; t: "parar" }
  | { alvo: "background"; t: "sessao"; patch: Partial<Sessao> }
  // The socket ended for good (the session says why), or the browser ended
  // the tab's capture.
  | { alvo: "background"; t: "encerrado"; capturaTerminou?: boolean };

export type ToOffscreen =
  | { alvo: "offscreen"; t: "iniciar"; streamId: string; codigo: string; titulo: string; sourceUrl: string }
  | { alvo: "offscreen"; t: "titulo"; titulo: string }
  | { alvo: "offscreen"; t: "parar" };

export type Answer = { ok: true } | { ok: false; erro: string };
