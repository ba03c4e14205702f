import { describe, expect, it } from "vitest";
import { actionIcon, endActionInput } from "./endActions";
import { firstReplyForOpen, taggedReplies, withoutReplyTags } from "./replies";
import { whatsappPrompt } from "./whatsappPrompt";

describe("replies in a WhatsApp answer", () => {
  const answer = "**Resumo**\nok\n\nSobre o prazo:\n<resposta>  Bom dia, entrego sexta. </resposta>\n\n\n\nSobre o preço:\n<RESPOSTA tom=\"leve\">Fechado\nem 200.</Resposta>";

  it("takes every tagged reply, trimmed, whatever the case and across lines", () => {
    expect(taggedReplies(answer)).toEqual(["Bom dia, entrego sexta.", "Fechado\nem 200."]);
  });

  it("shows the answer without its tags and without long gaps", () => {
    expect(withoutReplyTags(answer)).toBe("**Resumo**\nok\n\nSobre o prazo:\n  Bom dia, entrego sexta. \n\nSobre o preço:\nFechado\nem 200.");
  });

  it.each([
    ["the first tagged reply", answer, "Bom dia, entrego sexta."],
    ["after the suggested-replies heading", "Resumo: x\n3. Respostas Sugeridas:\nOi, tudo certo!\nAbraço", "Oi, tudo certo!\nAbraço"],
    ["the whole answer when the heading ends it", "Resumo\nrespostas sugeridas", "Resumo\nrespostas sugeridas"],
    ["the whole answer without either", "só texto", "só texto"],
    ["empty tags are no reply", "<resposta>  </resposta> resto", "<resposta>  </resposta> resto"],
  ])("abrir Whats copies %s", (_, text, want) => {
    expect(firstReplyForOpen(text)).toBe(want);
  });
});

describe("the WhatsApp request", () => {
  it("wraps the transcript, as it is, in its tags after the instructions", () => {
    const lines = whatsappPrompt("  eles: oi\neles: tudo bem?").split("\n");
    expect(lines.slice(2, 5).map((l) => l.slice(0, 3))).toEqual(["1. ", "2. ", "3. "]);
    expect(lines.slice(5)).toEqual(["", "<transcricao>", "  eles: oi", "eles: tudo bem?", "</transcricao>"]);
  });
});

describe("the end-of-round card", () => {
  it.each([
    ["resumir", "📝"],
    ["leitura-neutra", "♠️"],
    ["acao-nova", "🔹"],
  ])("the action %s shows %s", (id, icon) => expect(actionIcon(id)).toBe(icon));

  it("tells the model when it gets only the end of a longer round", () => {
    expect(endActionInput("fim", true)).toBe("(Trecho final de uma conversa mais longa.)\n\nfim");
    expect(endActionInput("tudo", false)).toBe("tudo");
  });
});
