// Every element the sign-in page touches, looked up once.
export interface LoginElements {
  winMinimize: HTMLButtonElement;
  winMaximize: HTMLButtonElement;
  winClose: HTMLButtonElement;
  typedName: HTMLElement;
  stepDone: HTMLElement;
  doneEmail: HTMLElement;
  bootTrack: HTMLElement;
  bootFill: HTMLElement;
  bootLabel: HTMLElement;
  bootRetry: HTMLButtonElement;
}

function byId<T extends HTMLElement>(doc: Document, id: string, kind: { new (): T; prototype: T }): T {
  const element = doc.getElementById(id);
  if (!(element instanceof kind)) throw new Error(`elemento #${id} ausente na página de entrada`);
  return element;
}

export function loginElements(doc: Document = document): LoginElements {
  const view = doc.defaultView ?? window;
  return {
    winMinimize: byId(doc, "win-minimize", view.HTMLButtonElement),
    winMaximize: byId(doc, "win-maximize", view.HTMLButtonElement),
    winClose: byId(doc, "win-close", view.HTMLButtonElement),
    typedName: byId(doc, "typed-name", view.HTMLElement),
    stepDone: byId(doc, "step-done", view.HTMLElement),
    doneEmail: byId(doc, "done-email", view.HTMLElement),
    bootTrack: byId(doc, "boot-track", view.HTMLElement),
    bootFill: byId(doc, "boot-fill", view.HTMLElement),
    bootLabel: byId(doc, "boot-label", view.HTMLElement),
    bootRetry: byId(doc, "boot-retry", view.HTMLButtonElement),
  };
}
