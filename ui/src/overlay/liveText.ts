// Writes an element's text only when it changed, and in place where the
// element holds nothing but its text. A press on text that is rewritten
// before its release (the round's timer ticks inside the play button) must
// still end in a click, and WebKit drops the click when the pressed text
// node has left the document meanwhile.
export function setText(element: HTMLElement, text: string): void {
  if (element.textContent === text) return;
  const only = element.firstChild;
  if (only instanceof Text && only === element.lastChild) only.data = text;
  else element.textContent = text;
}
