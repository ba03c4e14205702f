import { byId } from "../groups/elements";

// Every element of a group's window, looked up once.
export interface GroupWindowElements {
  titulo: HTMLElement;
  authLine: HTMLElement;
  wsStatus: HTMLElement;
  tx: HTMLElement;
  budget: HTMLElement;
  resumoMsg: HTMLElement;
  resumir: HTMLButtonElement;
  auto: HTMLInputElement;
  resultados: HTMLElement;
  hash: HTMLButtonElement;
  copy: HTMLButtonElement;
  hashVal: HTMLElement;
  creditos: HTMLInputElement;
  alloc: HTMLButtonElement;
  msg: HTMLElement;
}

export function groupWindowElements(doc: Document = document): GroupWindowElements {
  const view = doc.defaultView ?? window;
  return {
    titulo: byId(doc, "titulo", view.HTMLElement),
    authLine: byId(doc, "authLine", view.HTMLElement),
    wsStatus: byId(doc, "wsStatus", view.HTMLElement),
    tx: byId(doc, "tx", view.HTMLElement),
    budget: byId(doc, "budget", view.HTMLElement),
    resumoMsg: byId(doc, "resumoMsg", view.HTMLElement),
    resumir: byId(doc, "resumir", view.HTMLButtonElement),
    auto: byId(doc, "auto", view.HTMLInputElement),
    resultados: byId(doc, "resultados", view.HTMLElement),
    hash: byId(doc, "hash", view.HTMLButtonElement),
    copy: byId(doc, "copy", view.HTMLButtonElement),
    hashVal: byId(doc, "hashVal", view.HTMLElement),
    creditos: byId(doc, "creditos", view.HTMLInputElement),
    alloc: byId(doc, "alloc", view.HTMLButtonElement),
    msg: byId(doc, "msg", view.HTMLElement),
  };
}
