import { appendTranscriptLine, make, setLine } from "../groups/dom";
import { EXHAUSTED_TEXT, budgetText, groupIdOf, tabTitleOf, transcriptLine, type BudgetMessage, type LiveMessage, type TranscriptMessage } from "../groups/messages";

interface LiveCard {
  title: HTMLElement;
  box: HTMLElement;
  budget: HTMLElement;
}

// The live section of the list: one card per group heard from, made on its
// first message and kept for the life of the window. A message without a
// group id lands in the card "?".
export class LiveCards {
  private readonly cards = new Map<string, LiveCard>();

  constructor(private readonly container: HTMLElement) {}

  private card(message: LiveMessage): LiveCard {
    const id = groupIdOf(message) ?? "?";
    const existing = this.cards.get(id);
    if (existing) return existing;
    const doc = this.container.ownerDocument;
    const root = make(doc, "div", "card");
    root.dataset.grupoId = id;
    const card = { title: make(doc, "b", "live-title", id), box: make(doc, "div", "tx"), budget: make(doc, "div", "budget") };
    root.append(card.title, card.box, card.budget);
    this.container.append(root);
    this.cards.set(id, card);
    return card;
  }

  transcript(message: TranscriptMessage): void {
    const card = this.card(message);
    const title = tabTitleOf(message);
    if (title) card.title.textContent = title;
    appendTranscriptLine(card.box, transcriptLine(message));
  }

  budget(message: BudgetMessage): void {
    setLine(this.card(message).budget, budgetText(message));
  }

  exhausted(message: LiveMessage): void {
    setLine(this.card(message).budget, EXHAUSTED_TEXT, "err");
  }
}
