import { describe, expect, it } from "vitest";
import type { AssistantCatalogue } from "../../gateway/types";
import { autoCommentInput } from "./autoComment";
import { pickAutoAction } from "./catalogue";
import { linkify } from "./linkify";

const action = (id: string, gratuita = false) => ({ id, nome: id, gratuita });
const catalogue = (assistants: { id: string; acoes: ReturnType<typeof action>[] }[]): AssistantCatalogue => ({
  assistants: assistants.map((a) => ({ ...a, nome: a.id })),
  niveis: [],
});

describe("the action an automatic comment runs", () => {
  it.each([
    ["the first preferred paid action", [{ id: "reuniao", acoes: [action("resumir"), action("analise-ao-vivo")] }], "reuniao", { assistantId: "reuniao", actionId: "analise-ao-vivo" }],
    ["a free preferred action is skipped", [{ id: "reuniao", acoes: [action("analise-ao-vivo", true), action("resumo-jogo")] }], "reuniao", { assistantId: "reuniao", actionId: "resumo-jogo" }],
    ["no preferred action: the first paid", [{ id: "reuniao", acoes: [action("gratis", true), action("outra"), action("mais")] }], "reuniao", { assistantId: "reuniao", actionId: "outra" }],
    ["only free actions: none", [{ id: "reuniao", acoes: [action("resumir", true)] }], "reuniao", null],
    ["an unknown intent runs the fallback assistant's action", [{ id: "assistente", acoes: [action("resumir")] }], "vendas", { assistantId: "assistente", actionId: "resumir" }],
    ["no assistant at all: none", [{ id: "outro", acoes: [action("resumir")] }], "vendas", null],
  ])("%s", (_, assistants, intent, want) => {
    expect(pickAutoAction(catalogue(assistants), intent)).toEqual(want);
  });
});

describe("the input of an automatic comment", () => {
  it("starts 300 characters before what the last comment covered", () => {
    const text = "a".repeat(400) + "b".repeat(220);
    expect(autoCommentInput(text, 400)).toBe("a".repeat(300) + "b".repeat(220));
    expect(autoCommentInput(text, 100)).toBe(text);
  });

  it("keeps the last 12000 characters of a long transcript", () => {
    const text = Array.from({ length: 20000 }, (_, i) => String(i % 10)).join("");
    expect(autoCommentInput(text, 0)).toBe(text.slice(-12000));
  });
});

describe("links in an answer", () => {
  it.each([
    ["an address before a parenthesis and a comma", "veja (https://exemplo.com/a?b=1), ok", ["veja (", "https://exemplo.com/a?b=1", "), ok"]],
    ["two addresses", "http://a.b e https://c.d/x", ["http://a.b", " e ", "https://c.d/x"]],
    ["quotes and brackets end an address", `"https://a.b/c" [https://d.e]`, [`"`, "https://a.b/c", `" [`, "https://d.e", "]"]],
  ])("%s", (_, text, pieces) => {
    const p = document.createElement("p");
    p.textContent = text;
    linkify(p);
    expect([...p.childNodes].map((n) => n.textContent)).toEqual(pieces);
    for (const link of p.querySelectorAll("a")) {
      expect(link.className).toBe("fio-link");
      expect(link.getAttribute("href")).toBe(link.textContent);
      expect(link.title).toBe("Ctrl+clique para abrir no navegador");
    }
  });

  it("leaves a text without addresses untouched, and a plain click opens nothing", () => {
    const p = document.createElement("p");
    const node = document.createTextNode("sem links <b>aqui</b>");
    p.append(node);
    linkify(p);
    expect(p.firstChild).toBe(node);
    p.textContent = "https://a.b";
    linkify(p);
    const click = new MouseEvent("click", { cancelable: true });
    p.querySelector("a")!.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
  });
});
