// Looks up a page's elements by id once, each checked against its kind.
export function byId<T extends HTMLElement>(doc: Document, id: string, kind: { new (): T; prototype: T }): T {
  const element = doc.getElementById(id);
  if (!(element instanceof kind)) throw new Error(`elemento #${id} ausente na página`);
  return element;
}
