import { byId } from "../groups/elements";

// Every element of the groups list page, looked up once.
export interface GroupListElements {
  authLine: HTMLElement;
  maxAtivas: HTMLElement;
  nome: HTMLInputElement;
  criar: HTMLButtonElement;
  grupos: HTMLElement;
  subscribe: HTMLButtonElement;
  unsub: HTMLButtonElement;
  wsStatus: HTMLElement;
  live: HTMLElement;
}

export function groupListElements(doc: Document = document): GroupListElements {
  const view = doc.defaultView ?? window;
  return {
    authLine: byId(doc, "authLine", view.HTMLElement),
    maxAtivas: byId(doc, "maxAtivas", view.HTMLElement),
    nome: byId(doc, "nome", view.HTMLInputElement),
    criar: byId(doc, "criar", view.HTMLButtonElement),
    grupos: byId(doc, "grupos", view.HTMLElement),
    subscribe: byId(doc, "subscribe", view.HTMLButtonElement),
    unsub: byId(doc, "unsub", view.HTMLButtonElement),
    wsStatus: byId(doc, "wsStatus", view.HTMLElement),
    live: byId(doc, "live", view.HTMLElement),
  };
}
