import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ACCESS_TOKEN_EXPIRY_KEY, ACCESS_TOKEN_KEY, GatewayClient } from "../../gateway";
import { recordingFetch, startTestGateway, type LocalGateway, type SentRequest } from "../../gateway/testGateway";
import type { SttBridge } from "../../stt";
import { createConnection } from "../connection";
import { MicSwitch } from "../microphone";
import { Notices } from "../notices";
import { PanelList } from "../panels";
import { createOverlayStore, sessionStarted } from "../store";
import { mountCopilot, type Copilot } from "./copilot";

// The copilot on the real panel markup, against the local gateway's catalogue,
// actions and streamed chat.
const markup = readFileSync(resolve(import.meta.dirname, "../../../index.html"), "utf8");
let gateway: LocalGateway;

beforeAll(async () => {
  gateway = await startTestGateway({ chatWordDelayMs: 2 });
});
afterAll(() => gateway.close());

interface Mounted {
  copilot: Copilot;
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
  gateway.options.chatWordDelayMs = wordDelayMs;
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
  } as unknown as SttBridge;
  const notices = new Notices(
    {
      transcriptBody: panel.el.transcriptBody,
      panelNotices: panel.el.panelNotices,
      sessionToggle: document.getElementById("session-toggle")!,
      settingsToggle: document.getElementById("settings-toggle")!,
      reportInteractiveRects: () => {},
      openCheckout: () => {},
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
    rounds: () => ({ startRound: async () => {}, endRound: async () => {} }),
    autoCommentTimers: clock,
  });
  return { copilot, panel, sent: recording.sent, transcript, store };
}

const agentMessages = () => [...document.querySelectorAll("#response-body .msg--agente .msg-body")].map((m) => m.textContent ?? "");
const chatBodies = (sent: SentRequest[]) => sent.filter((r) => r.url.endsWith("/chat/completions")).map((r) => r.body as { messages: { role: string; content: string }[]; contexto: string });

async function ask(m: Mounted, question: string): Promise<void> {
  m.panel.el.askInput.value = question;
  await m.copilot.chat.askAgent();
}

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

    const account = () => gateway.state.accounts.get(localStorage.getItem("veloro.deviceId")!)!;
    const before = account().saldo;
    document.querySelector<HTMLButtonElement>(".end-actions__row:not(.end-actions__niveis) .chip--accent")!.click();
    await vi.waitFor(() => expect(document.querySelector("#entrega-body .deliv-body")).not.toBeNull());
    expect(account().saldo).toBeLessThan(before);
    expect(document.querySelector("#entrega-body .deliv-body")!.textContent).toBe(m.copilot.view.responseText);
  });

  it("offers checkout when the balance cannot pay for the action", async () => {
    const m = mount();
    await m.copilot.endActions.showEndActions("eles: ".concat("palavra ".repeat(40)), false);
    for (const account of gateway.state.accounts.values()) account.saldo = 0;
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
