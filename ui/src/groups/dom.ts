// Building blocks of the groups pages. Every value from the gateway or the
// socket goes in through textContent, never as markup.

export type Tone = "ok" | "err" | "muted";
const TONES: Tone[] = ["ok", "err", "muted"];

export function setLine(element: HTMLElement, text: string, tone?: Tone): void {
  element.classList.remove(...TONES);
  if (tone) element.classList.add(tone);
  element.textContent = text;
}

export function make<K extends keyof HTMLElementTagNameMap>(
  doc: Document,
  tag: K,
  className?: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const element = doc.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

export function button(doc: Document, text: string, primary = false): HTMLButtonElement {
  const element = make(doc, "button", primary ? "primary" : undefined, text);
  element.type = "button";
  return element;
}

// Appends one transcript line and keeps the box scrolled to its end.
export function appendTranscriptLine(box: HTMLElement, line: { text: string; final: boolean }): void {
  box.append(make(box.ownerDocument, "div", line.final ? "final" : "partial", line.text));
  box.scrollTop = box.scrollHeight;
}
