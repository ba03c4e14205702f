import { describe, expect, it, vi } from "vitest";
import { ACCESS_TOKEN_EXPIRY_KEY, ACCESS_TOKEN_KEY } from "../../gateway";
import { agentMessages, ask, chatBodies, mount, withCopilotGateway } from "./testCopilot";

const testbed = withCopilotGateway();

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
    testbed().faults.add({ path: "/v1/chat/completions", ...fault });
    await ask(m, "e agora?");
    const shown = document.querySelector("#response-body .response-error-badge")?.textContent ?? null;
    if (badge) expect(shown).toMatch(badge);
    else {
      expect(shown).toBeNull();
      expect(agentMessages()[0]).toContain("e agora?");
    }
  });
});
