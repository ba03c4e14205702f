import { describe, expect, it, vi } from "vitest";
import { sessionStarted } from "../store";
import { History } from "../history";
import { fillStorage } from "../testStorage";
import { CREDITS_OFF_TEXT, SIGN_IN_OFF_TEXT } from "./autoComment";
import { END_TITLE_UNSAVED } from "./endActions";
import { chatBodies, clock, errorBadge, filed, mount, withCopilotGateway, type Mounted } from "./testCopilot";

const testbed = withCopilotGateway();

describe("the end of a round", () => {
  it("offers the assistant's paid actions by level, runs one that debits credits, and keeps its result in ENTREGA", async () => {
    const m = mount();
    await m.copilot.endActions.showEndActions("eles: ".concat("palavra ".repeat(40)), false);
    const chips = () => [...document.querySelectorAll<HTMLButtonElement>(".end-actions__row:not(.end-actions__niveis) .chip")].map((c) => c.textContent);
    expect(chips().at(-1)).toBe("decidir depois");
    const levels = [...document.querySelectorAll<HTMLButtonElement>(".end-actions__niveis .chip")];
    expect(levels.map((c) => c.textContent)).toEqual(["🥉 Bronze", "🥈 Prata", "🥇 Ouro"]);
    const bronze = chips();
    levels[2].click();
    expect(chips()).not.toEqual(bronze);

    const saldo = async () => (await testbed().account(localStorage.getItem("veloro.deviceId")!))!.saldo;
    const before = await saldo();
    document.querySelector<HTMLButtonElement>(".end-actions__row:not(.end-actions__niveis) .chip--accent")!.click();
    await vi.waitFor(() => expect(document.querySelector("#entrega-body .deliv-body")).not.toBeNull());
    expect(await saldo()).toBeLessThan(before);
    expect(document.querySelector("#entrega-body .deliv-body")!.textContent).toBe(m.copilot.view.responseText);
  });

  it("offers checkout when the balance cannot pay for the action", async () => {
    const m = mount();
    await m.copilot.endActions.showEndActions("eles: ".concat("palavra ".repeat(40)), false);
    for (const account of await testbed().accounts()) await testbed().setBalance(account.deviceId, 0);
    document.querySelector<HTMLButtonElement>(".end-actions__row:not(.end-actions__niveis) .chip--accent")!.click();
    const badge = await vi.waitFor(() => {
      const found = document.querySelector("#response-body .response-error-badge");
      if (!found) throw new Error("sem aviso");
      return found;
    });
    expect(badge.textContent).toMatch(/^Coloque créditos e os agentes entram na sua transcrição — ela está salva\. \(saldo 0, necessário \d+\)/);
    expect(badge.querySelector('[data-action="checkout"]')!.textContent).toBe("Continuar com créditos — R$ 29,90");
  });
});

describe("automatic comments", () => {
  it("comment on the new part of the round every two minutes, and only once it grew enough", async () => {
    const m = mount();
    m.panel.autoCommentEnabled = true;
    m.store.dispatch(sessionStarted({ startedAtMs: 0 }));
    m.copilot.roundListener.started?.({});
    m.transcript.text = "eles: " + "a".repeat(150);
    await clock.turn();
    const comment = () => document.querySelector("#response-body .msg--auto .msg-body")?.textContent ?? "";
    await vi.waitFor(() => expect(comment()).toMatch(/^(?!analisando…$)./));
    expect(m.copilot.view.responseText).toBe(comment());
    const actions = () => m.sent.filter((r) => r.url.includes("/acoes/"));
    expect(actions()).toHaveLength(1);
    expect(actions()[0].body).toMatchObject({ input: m.transcript.text, nivel: "economico" });

    m.transcript.text += "b".repeat(119);
    await clock.turn();
    expect(actions()).toHaveLength(1);
    m.transcript.text += "c";
    await clock.turn();
    await vi.waitFor(() => expect(actions()).toHaveLength(2));
    // 156 characters were covered; the next input starts 300 before that, so here from the start.
    expect((actions()[1].body as { input: string }).input).toBe(m.transcript.text);
  });
});

describe("a WhatsApp round", () => {
  it.each([
    ["filed, the 402 says it is saved", false, "ela está salva"],
    ["not filed in a full storage, the 402 says where it is", true, "ela não coube no histórico local, mas continua aqui na tela"],
  ])("%s, and the next round does not erase it", async (_, full, where) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const m = mount(2, { realRounds: true });
    const rounds = m.rounds!;
    const heard = "eles: me liga amanhã cedo que eu explico o orçamento";
    testbed().faults.add({ path: "/v1/chat/completions", status: 402 });
    m.panel.el.chipWhatsapp.click();
    await vi.waitFor(() => expect(m.copilot.whatsapp.whatsappMode).toBe(true));
    m.transcript.text = heard;
    // What the live save last wrote, as its interval would have.
    new History(localStorage).saveLiveTranscript(heard);
    const giveBack = full ? fillStorage(localStorage) : () => {};
    m.panel.el.chipWhatsapp.click();
    expect(await errorBadge()).toContain(`na sua transcrição — ${where}.`);
    giveBack();
    expect(filed()).toEqual(full ? [] : [expect.objectContaining({ text: heard, origem: "whatsapp" })]);
    await rounds.startRound();
    expect(filed().map((e) => e.text)).toEqual([heard]);
    warn.mockRestore();
  });
});

describe("after a round", () => {
  it("an end card the history could not hold says so", async () => {
    const m = mount();
    await m.copilot.endActions.showEndActions("eles: ".concat("palavra ".repeat(40)), false, false);
    expect(document.querySelector(".end-actions__title")!.textContent).toBe(END_TITLE_UNSAVED);
  });

  it.each([
    ["after “decidir depois”", null],
    ["after an end action's result", 0],
  ])("a follow-up %s carries the round's transcript", async (_, action) => {
    const m = mount();
    const round = "eles: o orçamento fecha em março ".repeat(5).trim();
    m.transcript.text = "";
    await m.copilot.endActions.showEndActions(round, false);
    const chips = [...document.querySelectorAll<HTMLButtonElement>(".end-actions__row:not(.end-actions__niveis) .chip")];
    if (action === null) chips.at(-1)!.click();
    else {
      chips[action].click();
      await vi.waitFor(() => expect(document.querySelector("#entrega-body .deliv-body")).not.toBeNull());
    }
    const followUp = await vi.waitFor(() => {
      const chip = [...m.panel.el.chipsRow.querySelectorAll<HTMLButtonElement>("[data-followup]")].find((c) => c.textContent === "mais detalhes");
      if (!chip) throw new Error("sem chip");
      return chip;
    });
    followUp.click();
    await vi.waitFor(() => expect(chatBodies(m.sent)).toHaveLength(1));
    const messages = chatBodies(m.sent)[0].messages;
    expect(messages.every((msg) => msg.content.trim() !== "")).toBe(true);
    expect(messages.some((msg) => msg.role === "user" && msg.content.includes(`<transcricao>\n${round}\n</transcricao>`))).toBe(true);
    expect(messages.at(-1)).toMatchObject({ role: "user" });
    expect(messages.at(-1)!.content).toMatch(/mais detalhes$/);
  });
});

describe("automatic comments that fail", () => {
  const start = (m: Mounted) => {
    m.panel.autoCommentEnabled = true;
    m.store.dispatch(sessionStarted({ startedAtMs: 0 }));
    m.copilot.roundListener.started?.({});
    m.transcript.text = "eles: " + "a".repeat(150);
  };
  const actions = (m: Mounted) => m.sent.filter((r) => r.url.includes("/acoes/"));
  const autoText = () => document.querySelector("#response-body .msg--auto .msg-body")?.textContent ?? "";

  it("run the fallback assistant's own action for an intent the catalogue lacks", async () => {
    const m = mount();
    m.panel.selectedIntent = "entrevista";
    start(m);
    await clock.turn();
    await vi.waitFor(() => expect(actions(m)).toHaveLength(1));
    expect(actions(m)[0].url).toMatch(/\/v1\/assistants\/assistente\/acoes\/resumir$/);
    await vi.waitFor(() => expect(autoText()).toMatch(/^(?!analisando…$)./));
    expect(m.panel.autoCommentEnabled).toBe(true);
  });

  it.each([
    ["a 503", { status: 503 as const }, /o servidor respondeu 503/],
    ["a rate limit", { status: 429 as const, retryAfter: 1 }, /muitas requisições/],
  ])("are tried again at the next tick over the same text after %s, and the failure is shown", async (_, fault, shown) => {
    const m = mount();
    start(m);
    testbed().faults.add({ path: "/v1/assistants/reuniao/acoes/analise-ao-vivo", ...fault });
    await clock.turn();
    await vi.waitFor(() => expect(autoText()).toMatch(shown));
    expect(m.panel.autoCommentEnabled).toBe(true);
    await clock.turn();
    await vi.waitFor(() => expect(actions(m)).toHaveLength(2));
    expect(actions(m)[1].body).toEqual(actions(m)[0].body);
    await vi.waitFor(() => expect(autoText()).toMatch(/^(?!analisando…$)(?!Comentário automático falhou)./));
    expect(document.querySelectorAll("#response-body .msg--auto")).toHaveLength(1);
  });

  it.each([
    ["a cut for credits", { status: 402 as const }, CREDITS_OFF_TEXT],
    ["a refused sign-in", { status: 401 as const, count: 2 }, SIGN_IN_OFF_TEXT],
  ])("switch off after %s, and say why", async (_, fault, why) => {
    const m = mount();
    start(m);
    testbed().faults.add({ path: "/v1/assistants/reuniao/acoes/analise-ao-vivo", ...fault });
    await clock.turn();
    await vi.waitFor(() => expect(autoText()).toBe(why));
    expect(m.panel.autoCommentEnabled).toBe(false);
    expect(m.panel.el.autoToggle.textContent).toBe("auto: desligado");
  });
});
