// The notices of a round: in the transcript (cut, unavailable, trial,
// checkout) and in the fixed notices area above the panels (sources,
// onboarding). Every text is the page's own; bold parts are built as
// elements, never parsed from markup.
import { ListenerSet } from "../events/listenerSet";

export type RichText = readonly (string | { bold: string })[];

export const CHECKOUT_PRICE = "R$ 29,90";

const CUT_TEXTS: Record<string, string> = {
  trial_esgotado: "Seu teste grátis de transcrição acabou. A transcrição desta sessão está salva aí em cima.",
  creditos_insuficientes: "Seus créditos acabaram. A transcrição desta sessão está salva aí em cima.",
};
const CUT_OTHER = "A sessão de transcrição foi encerrada pelo servidor.";
const UNAVAILABLE = "Transcrição temporariamente indisponível — estamos resolvendo. Seus créditos e seu teste grátis estão intactos.";

const ONBOARDING: RichText[] = [
  ["🎙 ", { bold: "Já estou ouvindo e transcrevendo" }, " — seu microfone e o áudio do computador. O texto aparece aqui embaixo em segundos."],
  ["⏹ Pra parar, clique no ", { bold: "botão pulsando" }, " lá em cima (enquanto grava, consome o teste grátis)."],
  ["⚙ Transparência do painel e “áudio de mídia” ficam no ", { bold: "☰" }, " (também pulsando) — dá pra mexer depois."],
];

// The microphone's own switch has no room in the compact header, so the
// notice carries it (see Notices.showEchoNotice).
export const ECHO_NOTICE: RichText = [
  "🔊 ",
  { bold: "Eco detectado" },
  ": seu microfone está captando o som da caixa. Já estou ignorando o texto repetido — com fone de ouvido melhora, e se você só quer o áudio do computador, desligue seu mic aqui (gasta metade dos créditos):",
];
export const ECHO_MIC_OFF = "desligar meu mic";

export function cutText(reason: string): string {
  return CUT_TEXTS[reason] ?? CUT_OTHER;
}

export interface NoticeTargets {
  transcriptBody: HTMLElement;
  panelNotices: HTMLElement;
  // Pulse while the onboarding notice stands.
  sessionToggle: HTMLElement;
  settingsToggle: HTMLElement;
  reportInteractiveRects: () => void;
}

type Kind = "stt-corte" | "trial-aviso" | "checkout-aviso" | "aviso-fontes" | "mic-aviso";

const ONBOARDING_DONE_KEY = "veloro.firstSessionOnboardingDone";

export class Notices {
  private readonly checkoutAsked = new ListenerSet<[]>();

  constructor(
    private readonly t: NoticeTargets,
    private readonly storage: Storage | null,
  ) {}

  private badge(kind: Kind, content: RichText): HTMLDivElement {
    const doc = this.t.transcriptBody.ownerDocument;
    const div = doc.createElement("div");
    div.className = "response-error-badge";
    div.dataset.interactive = "";
    div.setAttribute(`data-${kind}`, "");
    appendRich(div, content);
    return div;
  }

  // The notices' checkout links: the purchase is the listener's to open.
  onCheckoutAsked(listener: () => void): () => void {
    return this.checkoutAsked.add(listener);
  }

  private link(label: string, action: string, run: () => void): HTMLButtonElement {
    const button = this.t.transcriptBody.ownerDocument.createElement("button");
    button.type = "button";
    button.className = "link-btn";
    button.dataset.action = action;
    button.textContent = label;
    button.addEventListener("click", run);
    return button;
  }

  remove(kind: Kind): void {
    for (const scope of [this.t.transcriptBody, this.t.panelNotices]) scope.querySelector(`:scope > [data-${kind}]`)?.remove();
  }

  showCutNotice(reason: string): void {
    this.remove("stt-corte");
    const notice = this.badge("stt-corte", [cutText(reason), " "]);
    notice.append(this.link(`Continuar com créditos — ${CHECKOUT_PRICE}`, "checkout", () => this.checkoutAsked.emit()));
    this.t.transcriptBody.append(notice);
    this.t.reportInteractiveRects();
  }

  showSttUnavailableNotice(): void {
    this.remove("stt-corte");
    this.t.transcriptBody.append(this.badge("stt-corte", [UNAVAILABLE]));
    this.t.reportInteractiveRects();
  }

  showTrialNotice(threshold: 20 | 5, minutes: number): void {
    this.remove("trial-aviso");
    const notice = this.badge("trial-aviso", [`⏳ Seu teste grátis está em ${threshold}% (≈${minutes} min). Garanta seus créditos. `]);
    notice.append(this.link(`Ver pacote — ${CHECKOUT_PRICE}`, "checkout", () => this.checkoutAsked.emit()));
    this.t.transcriptBody.prepend(notice);
    this.t.reportInteractiveRects();
  }

  showCheckoutNotice(text: string): void {
    this.remove("checkout-aviso");
    this.t.transcriptBody.prepend(this.badge("checkout-aviso", [text]));
    this.t.reportInteractiveRects();
  }

  showEchoNotice(micOff: () => void): void {
    this.showSourceNotice(ECHO_NOTICE, { label: ECHO_MIC_OFF, action: "desligar-mic", run: micOff });
  }

  showSourceNotice(text: RichText, extra?: { label: string; action: string; run: () => void }): void {
    this.remove("aviso-fontes");
    const notice = this.badge("aviso-fontes", [...text, " "]);
    const close = () => {
      notice.remove();
      if (this.t.panelNotices.childElementCount === 0) this.t.panelNotices.hidden = true;
      this.t.reportInteractiveRects();
    };
    if (extra) {
      notice.append(
        this.link(extra.label, extra.action, () => {
          extra.run();
          close();
        }),
        " · ",
      );
    }
    notice.append(
      this.link("ok", "fechar-aviso-fontes", close),
    );
    this.t.panelNotices.append(notice);
    this.t.panelNotices.hidden = false;
    this.t.reportInteractiveRects();
  }

  // Once per installation, at the first round: what is happening and where
  // the controls are.
  showFirstSessionOnboarding(): void {
    try {
      if (this.storage?.getItem(ONBOARDING_DONE_KEY) === "1") return;
      this.storage?.setItem(ONBOARDING_DONE_KEY, "1");
    } catch {
      // Shown all the same; it may show again next time.
    }
    const notice = this.badge("mic-aviso", []);
    ONBOARDING.forEach((line, i) => {
      if (i > 0) notice.append(notice.ownerDocument.createElement("br"));
      appendRich(notice, line);
    });
    notice.append(notice.ownerDocument.createElement("br"), this.link("entendi, dispensar", "dispensar-mic-aviso", () => this.clearNotices()));
    this.t.panelNotices.replaceChildren(notice);
    this.t.panelNotices.hidden = false;
    this.t.sessionToggle.classList.add("attention-pulse");
    this.t.settingsToggle.classList.add("attention-pulse");
    this.t.reportInteractiveRects();
  }

  clearNotices(): void {
    const area = this.t.panelNotices;
    if (area.hidden && area.childElementCount === 0) return;
    area.replaceChildren();
    area.hidden = true;
    this.t.sessionToggle.classList.remove("attention-pulse");
    this.t.settingsToggle.classList.remove("attention-pulse");
    this.t.reportInteractiveRects();
  }
}

function appendRich(parent: HTMLElement, content: RichText): void {
  const doc = parent.ownerDocument;
  for (const part of content) {
    if (typeof part === "string") {
      parent.append(doc.createTextNode(part));
    } else {
      const strong = doc.createElement("strong");
      strong.textContent = part.bold;
      parent.append(strong);
    }
  }
}
