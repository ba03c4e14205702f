import { inShell, invoke } from "../../shell";

const ADDRESS = /https?:\/\/[^\s<>"'\]),]+/g;

function openAddress(url: string): void {
  if (inShell()) {
    invoke("open_external", { url }).catch(() => {});
  } else {
    window.open(url, "_blank", "noopener");
  }
}

// Turns the addresses in an element's text into links that open only with
// Ctrl (or Cmd) held, so a click meant to select text opens nothing.
export function linkify(element: HTMLElement): void {
  const text = element.textContent ?? "";
  const matches = [...text.matchAll(ADDRESS)];
  if (matches.length === 0) return;
  const doc = element.ownerDocument;
  const pieces: Node[] = [];
  let at = 0;
  for (const match of matches) {
    const start = match.index ?? 0;
    if (start > at) pieces.push(doc.createTextNode(text.slice(at, start)));
    const url = match[0];
    const link = doc.createElement("a");
    link.className = "fio-link";
    link.href = url;
    link.target = url;
    link.textContent = url;
    link.title = "Ctrl+clique para abrir no navegador";
    link.addEventListener("click", (event) => {
      event.preventDefault();
      if (event.ctrlKey || event.metaKey) openAddress(url);
    });
    pieces.push(link);
    at = start + url.length;
  }
  if (at < text.length) pieces.push(doc.createTextNode(text.slice(at)));
  element.replaceChildren(...pieces);
}
