export const TUTORIAL_ID = "first-run-tutorial";
export const TUTORIAL_DONE_KEY = "veloro.tutorialDone";
export const TUTORIAL_GAP_PX = 12;
export const TUTORIAL_MIN_LEFT_PX = 8;

const STEPS = [
  "Deixe um áudio tocando — um áudio de WhatsApp (clique em “agente WhatsApp” ali embaixo), uma reunião, um vídeo, qualquer som do computador (ou fale no microfone).",
  "Sem nenhum áudio agora? Sem problema:",
  "Clique no botão da sessão aí em cima e veja o texto aparecer ao vivo.",
];

export interface TutorialDeps {
  // The overlay's sheet (#app), which the tutorial goes on.
  sheet: HTMLElement;
  storage: Storage | null;
  // The tutorial sits under it, and its buttons press it.
  sessionToggle: HTMLElement;
  recording: () => boolean;
  // Opens the test video in the browser; null outside the app.
  openVideo: (() => Promise<unknown>) | null;
  reportInteractiveRects: () => void;
}

// The tutorial on the page, for the region report.
export function tutorialElement(doc: Document = document): HTMLElement | null {
  return doc.getElementById(TUTORIAL_ID);
}

function button(doc: Document, className: string, text: string, onClick: () => void): HTMLButtonElement {
  const b = doc.createElement("button");
  b.type = "button";
  b.className = className;
  b.textContent = text;
  b.addEventListener("click", onClick);
  return b;
}

// The first time the overlay appears, a short card under the session toggle
// says how to see the transcript working. Each of its buttons closes it for
// good and starts recording; so does starting a round in any other way.
export class FirstRunTutorial {
  private hidden = false;

  constructor(private readonly deps: TutorialDeps) {}

  private done(): boolean {
    try {
      return this.deps.storage?.getItem(TUTORIAL_DONE_KEY) === "true";
    } catch {
      return false;
    }
  }

  showFirstRunTutorial(): void {
    const { sheet, sessionToggle } = this.deps;
    const doc = sheet.ownerDocument;
    if (this.done() || tutorialElement(doc)) return;
    const card = doc.createElement("div");
    card.id = TUTORIAL_ID;
    card.dataset.interactive = "";
    card.setAttribute("role", "dialog");

    const title = doc.createElement("p");
    title.className = "tutorial-title";
    title.textContent = "Teste a transcrição agora mesmo";

    const steps = doc.createElement("ol");
    steps.className = "tutorial-steps";
    const items = STEPS.map((text) => {
      const li = doc.createElement("li");
      li.textContent = text;
      return li;
    });
    items[1].append(
      doc.createElement("br"),
      button(doc, "tutorial-video", "▶ Abrir um vídeo de teste no YouTube", () => {
        this.openVideo();
        this.startNow();
      }),
    );
    steps.append(...items);

    const actions = doc.createElement("div");
    actions.className = "tutorial-actions";
    actions.append(
      button(doc, "tutorial-cta", "▶ Começar agora", () => this.startNow()),
      button(doc, "link", "Dispensar", () => this.startNow()),
    );
    card.append(title, steps, actions);

    const toggle = sessionToggle.getBoundingClientRect();
    const corner = sheet.getBoundingClientRect();
    card.style.top = `${Math.round(toggle.bottom - corner.top + TUTORIAL_GAP_PX)}px`;
    card.style.left = `${Math.max(TUTORIAL_MIN_LEFT_PX, Math.round(toggle.left - corner.left))}px`;
    if (this.hidden) card.style.visibility = "hidden";
    sheet.append(card);
    this.deps.reportInteractiveRects();
  }

  finishTutorial(): void {
    try {
      this.deps.storage?.setItem(TUTORIAL_DONE_KEY, "true");
    } catch {
      // Without storage it is offered again next time; nothing to tell.
    }
    tutorialElement(this.deps.sheet.ownerDocument)?.remove();
    this.deps.reportInteractiveRects();
  }

  // The tutorial hides and shows with the overlay.
  setHidden(hidden: boolean): void {
    this.hidden = hidden;
    const card = tutorialElement(this.deps.sheet.ownerDocument);
    if (card) card.style.visibility = hidden ? "hidden" : "";
  }

  // "Dispensar" too: whichever button, the user came to see it work. A
  // paused round is resumed by the same toggle.
  private startNow(): void {
    this.finishTutorial();
    if (!this.deps.recording()) this.deps.sessionToggle.click();
  }

  private openVideo(): void {
    this.deps.openVideo?.().catch((error: unknown) => console.error("[veloro] falha ao abrir vídeo de teste:", error));
  }
}
