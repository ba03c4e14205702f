import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ACCESS_TOKEN_EXPIRY_KEY, ACCESS_TOKEN_KEY, GatewayClient } from "../../gateway";
import { recordingFetch, startTestGateway, type Testbed, type SentRequest } from "../../gateway/testGateway";
import type { SttBridge } from "../../stt";
import { createConnection } from "../connection";
import { MicSwitch } from "../microphone";
import { Notices } from "../notices";
import { PanelList } from "../panels";
import { createOverlayStore, sessionStarted } from "../store";
import { History, HISTORY_KEY, type HistoryEntry } from "../history";
import { Rounds } from "../rounds";
import { fillStorage } from "../testStorage";
import { mountCopilot, type Copilot } from "./copilot";
import { CREDITS_OFF_TEXT, SIGN_IN_OFF_TEXT } from "./autoComment";
import { END_TITLE_UNSAVED } from "./endActions";
import type { WhatsappRounds } from "./whatsapp";

// The copilot on the real panel markup, against our gateway's catalogue,
// actions and streamed chat.
const markup = readFileSync(resolve(import.meta.dirname, "../../../index.html"), "utf8");
let gateway: Testbed;

beforeAll(async () => {
  gateway = await startTestGateway({ language: { wordDelayMs: 2 } });
});
afterAll(() => gateway.close());

interface Mounted {
  copilot: Copilot;
  stt: SttBridge;
  notices: Notices;
  connection: ReturnType<typeof createConnection>;
  // The rounds the WhatsApp agent drives; none unless a test gives them.
  rounds: { current: WhatsappRounds };
  panel: PanelList["main"];
  sent: SentRequest[];
  transcript: { text: string };
  store: ReturnType<typeof createOverlayStore>;
}

// The automatic comments' two-minute clock, turned by the test.
const clock = {
  ticks: new Map<number, () => void>(),
  next: 1,
  setInterval(run: () => void) {
    const id = clock.next++;
    clock.ticks.set(id, run);
    return id as unknown as ReturnType<typeof setInterval>;
  },
  clearInterval(id: ReturnType<typeof setInterval>) {
    clock.ticks.delete(id as unknown as number);
  },
  async turn() {
    for (const run of clock.ticks.values()) run();
  },
};

function mount(wordDelayMs = 2): Mounted {
  gateway.language.options.wordDelayMs = wordDelayMs;
  document.documentElement.innerHTML = markup;
  const store = createOverlayStore({ viewportW: 1920, viewportH: 1080, storage: localStorage });
  const panels = new PanelList(document.getElementById("main-panel")!, localStorage);
  const panel = panels.main;
  const recording = recordingFetch();
  const client = new GatewayClient({ baseUrl: gateway.baseUrl, fetch: recording.fetch });
  const connection = createConnection(store, client, () => {});
  const transcript = { text: "" };
  const stt = {
    rollingTranscript: () => transcript.text,
    hasRecentLowConfidence: () => false,
    setSourceEnabled: async () => {},
    start: async () => {},
    stop: async () => {},
    clearRollingTranscript: () => void (transcript.text = ""),
  } as unknown as SttBridge;
  const rounds = { current: { startRound: async () => {}, endRound: async () => {} } as WhatsappRounds };
  const notices = new Notices(
    {
      transcriptBody: panel.el.transcriptBody,
      panelNotices: panel.el.panelNotices,
      sessionToggle: document.getElementById("session-toggle")!,
      settingsToggle: document.getElementById("settings-toggle")!,
      reportInteractiveRects: () => {},
    },
    localStorage,
  );
  const mic = new MicSwitch(
    { toggle: document.getElementById("mic-toggle") as HTMLButtonElement, card: document.getElementById("mic-card-voce")!, status: document.getElementById("mic-voce-status")! },
    localStorage,
    stt,
  );
  const copilot = mountCopilot({
    store,
    panel,
    client,
    stt,
    connection,
    mic,
    notices,
    storage: localStorage,
    reportInteractiveRects: () => {},
    openCheckout: () => {},
    rounds: () => rounds.current,
    autoCommentTimers: clock,
  });
  return { copilot, panel, sent: recording.sent, transcript, store, stt, notices, connection, rounds };
}

const agentMessages = () => [...document.querySelectorAll("#response-body .msg--agente .msg-body")].map((m) => m.textContent ?? "");
const chatBodies = (sent: SentRequest[]) => sent.filter((r) => r.url.endsWith("/chat/completions")).map((r) => r.body as { messages: { role: string; content: string }[]; contexto: string });

async function ask(m: Mounted, question: string): Promise<void> {
  m.panel.el.askInput.value = question;
  await m.copilot.chat.askAgent();
}

// The page's real rounds over the mounted copilot, as the page wires them.
function realRounds(m: Mounted): Rounds {
  const byId = (id: string) => document.getElementById(id)!;
  const rounds = new Rounds({
    store: m.store,
    stt: m.stt,
    connection: m.connection,
    notices: m.notices,
    history: new History(localStorage),
    timer: byId("session-timer"),
    transcriptBody: m.panel.el.transcriptBody,
    responseBody: m.panel.el.responseBody,
    chipsRow: m.panel.el.chipsRow,
    chipOpenWhats: m.panel.el.chipOpenWhats,
    mediaAudio: byId("toggle-midia") as HTMLInputElement,
    listeners: [m.copilot.roundListener],
    showEndActions: (text, truncated, saved) => void m.copilot.endActions.showEndActions(text, truncated, saved),
    claimEnd: (saved) => m.copilot.whatsapp.claimEnd(saved),
  });
  m.rounds.current = rounds;
  return rounds;
}

const errorBadge = () =>
  vi.waitFor(() => {
    const found = document.querySelector("#response-body .response-error-badge");
    if (!found) throw new Error("sem aviso");
    return found.textContent ?? "";
  });
const filed = () => JSON.parse(localStorage.getItem(HISTORY_KEY) ?? "[]") as HistoryEntry[];

beforeEach(() => localStorage.clear());

describe("asking the copilot", () => {
  it("streams the answer with the transcript as context, then follow-ups continue the conversation", async () => {
    const m = mount();
    m.transcript.text = "eles: qual o prazo?";
    await ask(m, "o que eu respondo?");
    expect(agentMessages()[0]).toContain("o que eu respondo?");
    expect(m.panel.el.chipsRow.hidden).toBe(false);
    expect(document.getElementById("latency-indicator")!.textContent).toMatch(/^stt — · resp \d+\.\ds$/);
    const [first] = chatBodies(m.sent);
    expect(first.contexto).toBe("assistente_customizado");
    expect(first.messages[0].role).toBe("system");
    expect(first.messages[1].content).toMatch(/^Contexto — transcrição[\s\S]*<transcricao>\neles: qual o prazo\?\n<\/transcricao>\n\no que eu respondo\?$/);

    const followUp = [...m.panel.el.chipsRow.querySelectorAll<HTMLButtonElement>("[data-followup]")].find((c) => c.textContent === "resumir")!;
    followUp.click();
    await vi.waitFor(() => expect(agentMessages()).toHaveLength(2));
    await vi.waitFor(() => expect(m.copilot.view.streaming).toBe(false));
    const second = chatBodies(m.sent)[1].messages.map((msg) => msg.role);
    expect(second).toEqual(["system", "user", "assistant", "user"]);
  });

  it("keeps each answer to its own text when a second question overtakes the first", async () => {
    const m = mount(20);
    const first = ask(m, "primeira pergunta");
    await vi.waitFor(() => expect(agentMessages()[0]?.length ?? 0).toBeGreaterThan(0));
    await ask(m, "segunda pergunta");
    await first;
    const [a, b] = agentMessages();
    expect(a).not.toContain("segunda");
    expect(b).toContain("“segunda pergunta”");
    expect(b).not.toContain("primeira");
  });

  it("shows the slow notice on a slow answer, and cancel keeps what arrived", async () => {
    const m = mount(1500);
    const asking = ask(m, "demora");
    const notice = await vi.waitFor(() => {
      const found = document.querySelector("#response-body .response-slow-indicator");
      if (!found) throw new Error("ainda sem aviso");
      return found;
    }, { timeout: 8000, interval: 100 });
    const partial = agentMessages()[0];
    expect(partial.length).toBeGreaterThan(0);
    notice.querySelector("button")!.click();
    await asking;
    expect(agentMessages()[0]).toBe(partial);
    expect(document.querySelector("#response-body .response-slow-indicator")).toBeNull();
    expect(m.panel.el.chipsRow.hidden).toBe(true);
  }, 15_000);

  it("recovers silently from a token the gateway no longer knows", async () => {
    const m = mount();
    localStorage.setItem(ACCESS_TOKEN_KEY, "token-de-um-gateway-reiniciado");
    localStorage.setItem(ACCESS_TOKEN_EXPIRY_KEY, new Date(Date.now() + 3_600_000).toISOString());
    await ask(m, "ainda funciona?");
    expect(agentMessages()[0]).toContain("ainda funciona?");
    expect(document.querySelector("#response-body .response-error-badge")).toBeNull();
    expect(m.sent.filter((r) => r.url.endsWith("/auth/token"))).toHaveLength(1);
  });
});

describe("the latency readout", () => {
  it("shows the speech part as measured, beside the answer's", async () => {
    const m = mount();
    const readout = document.getElementById("latency-indicator")!;
    expect(readout.textContent).toBe("stt — · resp —");
    m.copilot.view.setSttLatency(1430);
    expect(readout.textContent).toBe("stt 1.4s · resp —");
    await ask(m, "e aí?");
    expect(readout.textContent).toMatch(/^stt 1\.4s · resp \d+\.\ds$/);
  });
});

describe("a chat the gateway refuses", () => {
  it.each([
    ["401 once, then the answer", { status: 401 as const }, null],
    ["402", { status: 402 as const }, /^Coloque créditos e os agentes entram na sua transcrição — ela está salva\. \(saldo 0, necessário 1\) Continuar com créditos — R\$ 29,90$/],
    ["429 with its wait", { status: 429 as const, retryAfter: 7 }, /^Muitas requisições — tente novamente em 7s\.$/],
    ["503", { status: 503 as const }, /^Falha ao gerar resposta: /],
  ])("%s", async (_, fault, badge) => {
    const m = mount();
    gateway.faults.add({ path: "/v1/chat/completions", ...fault });
    await ask(m, "e agora?");
    const shown = document.querySelector("#response-body .response-error-badge")?.textContent ?? null;
    if (badge) expect(shown).toMatch(badge);
    else {
      expect(shown).toBeNull();
      expect(agentMessages()[0]).toContain("e agora?");
    }
  });
});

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

    const saldo = async () => (await gateway.account(localStorage.getItem("veloro.deviceId")!))!.saldo;
    const before = await saldo();
    document.querySelector<HTMLButtonElement>(".end-actions__row:not(.end-actions__niveis) .chip--accent")!.click();
    await vi.waitFor(() => expect(document.querySelector("#entrega-body .deliv-body")).not.toBeNull());
    expect(await saldo()).toBeLessThan(before);
    expect(document.querySelector("#entrega-body .deliv-body")!.textContent).toBe(m.copilot.view.responseText);
  });

  it("offers checkout when the balance cannot pay for the action", async () => {
    const m = mount();
    await m.copilot.endActions.showEndActions("eles: ".concat("palavra ".repeat(40)), false);
    for (const account of await gateway.accounts()) await gateway.setBalance(account.deviceId, 0);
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
    const m = mount();
    const rounds = realRounds(m);
    const heard = "eles: me liga amanhã cedo que eu explico o orçamento";
    gateway.faults.add({ path: "/v1/chat/completions", status: 402 });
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
    gateway.faults.add({ path: "/v1/assistants/reuniao/acoes/analise-ao-vivo", ...fault });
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
    gateway.faults.add({ path: "/v1/assistants/reuniao/acoes/analise-ao-vivo", ...fault });
    await clock.turn();
    await vi.waitFor(() => expect(autoText()).toBe(why));
    expect(m.panel.autoCommentEnabled).toBe(false);
    expect(m.panel.el.autoToggle.textContent).toBe("auto: desligado");
  });
});
