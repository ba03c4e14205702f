import { MIC_LANGUAGES, micLanguage, micLanguageOf, setMicLanguage } from "../stt";

export interface LanguageKnobTargets {
  knob: HTMLButtonElement;
  menu: HTMLElement;
  storage: Storage | null;
  reportInteractiveRects: () => void;
}

const labelOf = (code: string) => `${micLanguageOf(code)?.label ?? code} ▾`;

// The transcript's language knob: the language the microphone is
// recognised in, from the next stream the page opens.
export function installLanguageKnob(t: LanguageKnobTargets): void {
  const doc = t.knob.ownerDocument;
  const draw = () => {
    const current = micLanguage(t.storage);
    t.knob.textContent = labelOf(current);
    for (const item of t.menu.querySelectorAll<HTMLElement>("[data-idioma]")) item.classList.toggle("on", item.dataset.idioma === current);
  };
  const close = () => {
    if (t.menu.hidden) return;
    t.menu.hidden = true;
    t.reportInteractiveRects();
  };
  for (const language of MIC_LANGUAGES) {
    const item = doc.createElement("button");
    item.type = "button";
    item.dataset.idioma = language.code;
    item.setAttribute("role", "menuitemradio");
    item.textContent = `${language.label} · ${language.name}`;
    item.addEventListener("click", () => {
      setMicLanguage(language.code, t.storage);
      draw();
      close();
    });
    t.menu.append(item);
  }
  t.knob.addEventListener("click", () => {
    t.menu.hidden = !t.menu.hidden;
    t.reportInteractiveRects();
  });
  doc.addEventListener("click", (event) => {
    if (event.target instanceof Node && !t.knob.contains(event.target) && !t.menu.contains(event.target)) close();
  });
  draw();
}
