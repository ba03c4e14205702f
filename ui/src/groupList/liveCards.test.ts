import { beforeEach, describe, expect, it } from "vitest";
import { LiveCards } from "./liveCards";

let live: HTMLElement;
let cards: LiveCards;

beforeEach(() => {
  live = document.createElement("div");
  cards = new LiveCards(live);
});

const shown = () =>
  [...live.children].map((card) => ({
    title: card.querySelector(".live-title")?.textContent,
    lines: [...card.querySelectorAll(".tx > div")].map((l) => l.textContent),
    budget: card.querySelector(".budget")?.textContent,
  }));

describe("the live cards", () => {
  it("make a card per group on its first message, titled by the group id until a tab names it", () => {
    cards.budget({ t: "budget", grupoId: "g-1", segundosRestantes: 120, fontesAtivas: 1, creditosCarteira: 2 });
    cards.transcript({ t: "transcript", grupoId: "g-2", isFinal: true, text: "outro grupo" });
    cards.transcript({ t: "transcript", grupoId: "g-1", isFinal: true, text: "olá", source: { title: "Meet" } });
    cards.transcript({ t: "transcript", grupoId: "g-1", isFinal: true, text: "de novo", source: {} });
    expect(shown()).toEqual([
      { title: "Meet", lines: ["olá", "de novo"], budget: "⏳ ~2 min (1 fonte(s)) · carteira 2 créd" },
      { title: "g-2", lines: ["outro grupo"], budget: "" },
    ]);
  });

  it('put a message without a group id in the card "?"', () => {
    cards.transcript({ t: "transcript", isFinal: false, text: "de onde?" });
    cards.exhausted({ t: "budget_exhausted" });
    expect(shown()).toEqual([{ title: "?", lines: ["… de onde?"], budget: "🛑 crédito do grupo acabou" }]);
    expect(live.querySelector(".budget")?.className).toBe("budget err");
  });

  it("show a budget again in the budget colour after the wallet was refilled", () => {
    cards.exhausted({ t: "budget_exhausted", grupoId: "g-1" });
    cards.budget({ t: "budget", grupoId: "g-1", segundosRestantes: 60, fontesAtivas: 1, creditosCarteira: 1 });
    expect(live.querySelector(".budget")?.className).toBe("budget");
  });
});
