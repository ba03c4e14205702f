import type { Assistant } from "../../gateway/types";
import type { MicSwitch } from "../microphone";
import type { Notices } from "../notices";
import type { PanelRecord } from "../panels";
import type { CatalogueSource } from "./catalogue";

export interface IntentDeps {
  panel: PanelRecord;
  catalogue: CatalogueSource;
  mic: MicSwitch;
  notices: Notices;
  reportInteractiveRects: () => void;
}

// The intent selector: which assistant the panel works with, and the
// microphone setting that assistant asks for.
export class IntentSelector {
  private assistants: Assistant[] = [];

  constructor(private readonly deps: IntentDeps) {
    const { el } = deps.panel;
    el.intentSelect.addEventListener("click", () => void this.toggleMenu());
    el.intentBar.ownerDocument.addEventListener("click", (event) => {
      if (!el.intentMenu.hidden && event.target instanceof Node && !el.intentBar.contains(event.target)) {
        el.intentMenu.hidden = true;
        deps.reportInteractiveRects();
      }
    });
  }

  async toggleMenu(): Promise<void> {
    const { panel } = this.deps;
    const menu = panel.el.intentMenu;
    if (!panel.intentMenuBuilt) await this.buildIntentMenu();
    menu.hidden = menu.childElementCount === 0 ? true : !menu.hidden;
    this.deps.reportInteractiveRects();
  }

  private async buildIntentMenu(): Promise<void> {
    const { panel } = this.deps;
    const catalogue = await this.deps.catalogue.load();
    if (!catalogue || panel.intentMenuBuilt) return;
    const menu = panel.el.intentMenu;
    menu.replaceChildren();
    this.assistants = catalogue.assistants;
    for (const assistant of catalogue.assistants) {
      const item = menu.ownerDocument.createElement("button");
      item.type = "button";
      item.dataset.intent = assistant.id;
      item.textContent = assistant.nome;
      item.classList.toggle("on", assistant.id === panel.selectedIntent);
      item.addEventListener("click", () => {
        this.selectIntent(assistant);
        menu.hidden = true;
        this.deps.reportInteractiveRects();
      });
      menu.append(item);
    }
    panel.intentMenuBuilt = true;
    const selected = this.assistants.find((a) => a.id === panel.selectedIntent);
    if (selected) this.selectIntent(selected);
  }

  selectIntent(assistant: Assistant): void {
    const { panel } = this.deps;
    panel.selectedIntent = assistant.id;
    panel.el.intentName.textContent = assistant.nome;
    panel.el.intentPill.textContent = assistant.nome.toUpperCase();
    for (const item of panel.el.intentMenu.querySelectorAll<HTMLElement>("[data-intent]")) {
      item.classList.toggle("on", item.dataset.intent === assistant.id);
    }
    this.applyMicAdvice(assistant);
  }

  applyMicAdvice(assistant: Assistant): void {
    const { mic, notices } = this.deps;
    const want = assistant.fontesPadrao?.mic;
    if (want === undefined || mic.setByUser || mic.enabled === want) return;
    mic.setMicEnabled(want);
    notices.showSourceNotice(
      want
        ? [`🎙 Microfone LIGADO — “${assistant.nome}” costuma precisar da sua voz também.`]
        : [`🎙 Microfone DESLIGADO — “${assistant.nome}” usa só o áudio do computador (evita eco e gasta metade dos créditos).`],
    );
  }
}
