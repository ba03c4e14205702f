// Shared by the copilot's flow tests: the copilot mounted on the page's
// markup, the rounds wired as the page wires them, and readings of the panel.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, beforeAll, beforeEach, vi } from "vitest";
import { GatewayClient } from "../../gateway";
import { recordingFetch, startTestGateway, type Testbed, type SentRequest } from "../../gateway/testGateway";
import type { SttBridge } from "../../stt";
import { createConnection } from "../connection";
import { MicSwitch } from "../microphone";
import { Notices } from "../notices";
import { PanelList } from "../panels";
import { createOverlayStore } from "../store";
import { History, HISTORY_KEY, type HistoryEntry } from "../history";
import { RefreshTick } from "../refreshTick";
import { Rounds } from "../rounds";
import { SPEAKING_REFRESH_MS } from "../speaking";
import { mountCopilot, type Copilot } from "./copilot";
import type { WhatsappRounds } from "./whatsapp";

// The copilot on the real panel markup, against our gateway's catalogue,
// actions and streamed chat.
const markup = readFileSync(resolve(import.meta.dirname, "../../../index.html"), "utf8");
let gateway: Testbed;

// Called at the top of each test file: our gateway for the file, and an
// empty storage for each test.
export function withCopilotGateway(): () => Testbed {
  beforeAll(async () => {
    gateway = await startTestGateway({ language: { wordDelayMs: 2 } });
  });
  afterAll(() => gateway.close());
  beforeEach(() => localStorage.clear());
  return () => gateway;
}

export interface Mounted {
  copilot: Copilot;
  stt: SttBridge;
  notices: Notices;
  connection: ReturnType<typeof createConnection>;
  // The page's real rounds, wired as the page wires them, when the test
  // asked for them; otherwise the WhatsApp agent drives rounds that do nothing.
  rounds: Rounds | null;
  panel: PanelList["main"];
  sent: SentRequest[];
  transcript: { text: string };
  store: ReturnType<typeof createOverlayStore>;
}

// The automatic comments' two-minute clock, turned by the test.
export const clock = {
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

export function mount(wordDelayMs = 2, { realRounds = false } = {}): Mounted {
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
  const byId = (id: string) => document.getElementById(id)!;
  const rounds = realRounds
    ? new Rounds({
        store,
        stt,
        connection,
        notices,
        history: new History(localStorage),
        timer: byId("session-timer"),
        refreshTick: new RefreshTick(SPEAKING_REFRESH_MS),
        transcriptBody: panel.el.transcriptBody,
        responseBody: panel.el.responseBody,
        chipsRow: panel.el.chipsRow,
        chipOpenWhats: panel.el.chipOpenWhats,
        mediaAudio: byId("toggle-midia") as HTMLInputElement,
      })
    : null;
  const noRounds: WhatsappRounds = { startRound: async () => {}, endRound: async () => {} };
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
    rounds: rounds ?? noRounds,
    autoCommentTimers: clock,
  });
  rounds?.listen(copilot.roundListener);
  return { copilot, panel, sent: recording.sent, transcript, store, stt, notices, connection, rounds };
}

export const agentMessages = () => [...document.querySelectorAll("#response-body .msg--agente .msg-body")].map((m) => m.textContent ?? "");
export const chatBodies = (sent: SentRequest[]) => sent.filter((r) => r.url.endsWith("/chat/completions")).map((r) => r.body as { messages: { role: string; content: string }[]; contexto: string });

export async function ask(m: Mounted, question: string): Promise<void> {
  m.panel.el.askInput.value = question;
  await m.copilot.chat.askAgent();
}

export const errorBadge = () =>
  vi.waitFor(() => {
    const found = document.querySelector("#response-body .response-error-badge");
    if (!found) throw new Error("sem aviso");
    return found.textContent ?? "";
  });
export const filed = () => JSON.parse(localStorage.getItem(HISTORY_KEY) ?? "[]") as HistoryEntry[];

