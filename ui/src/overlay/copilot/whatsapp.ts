import { settings } from "../../config/settings";
import { inShell, invoke } from "../../shell";
import type { SttBridge } from "../../stt";
import { copyText } from "../clipboard";
import type { PanelElements } from "../elements";
import type { RoundOptions } from "../rounds";
import { overlayState, type OverlayStore } from "../store";
import type { Chat } from "./chat";
import { firstReplyForOpen, taggedReplies, withoutReplyTags } from "./replies";
import type { ResponseView } from "./responseView";
import { whatsappPrompt } from "./whatsappPrompt";

const LISTENING =
  "🎧 agente WhatsApp ouvindo — dê play nos áudios do WhatsApp no computador. Quando terminar, clique em “encerrar e responder”: você recebe transcrição, resumo e respostas prontas — e o botão verde “copiar e abrir Whats” copia SÓ o texto da resposta, já no formato de colar na conversa.";
const NOTHING_HEARD = "não ouvi nenhum áudio — dê play nas mensagens de voz do WhatsApp no computador e tente de novo.";
const REPLY_COPY_FEEDBACK_MS = 1600;
const OPEN_FEEDBACK_MS = 1800;

export interface WhatsappRounds {
  startRound(options: RoundOptions): Promise<void>;
  endRound(): Promise<void>;
}

export interface WhatsappDeps {
  store: OverlayStore;
  el: PanelElements;
  stt: SttBridge | null;
  view: ResponseView;
  chat: Chat;
  rounds: WhatsappRounds;
  reportInteractiveRects: () => void;
}

// The WhatsApp agent: a round that hears only the computer while the user
// plays voice messages, then a clean transcript, a summary and replies
// ready to paste.
export class WhatsappAgent {
  whatsappMode = false;

  constructor(private readonly deps: WhatsappDeps) {
    const { el } = deps;
    el.chipWhatsapp.addEventListener("click", () => void this.click());
    el.chipOpenWhats.addEventListener("click", () => void this.openWhats());
  }

  setWhatsappMode(on: boolean): void {
    this.whatsappMode = on;
    const chip = this.deps.el.chipWhatsapp;
    chip.classList.toggle("chip--active", on);
    chip.textContent = on ? "■ encerrar e responder" : "agente WhatsApp";
  }

  private async click(): Promise<void> {
    const { view, store } = this.deps;
    if (view.streaming) return;
    const mode = overlayState(store).session.mode;
    if (this.whatsappMode) {
      await this.deps.rounds.endRound();
    } else if (mode === "record") {
      await this.answerWhatsapp();
    } else {
      // A paused round is ended and filed first, so nothing it heard is lost.
      if (mode === "paused") await this.deps.rounds.endRound();
      this.setWhatsappMode(true);
      await this.deps.rounds.startRound({ sources: ["system"], perfil: "voz", origem: "whatsapp" });
    }
  }

  // Once a round the agent started has cleared the panels.
  roundStarted(options: RoundOptions): void {
    if (!options.sources) {
      this.setWhatsappMode(false);
      return;
    }
    if (!this.whatsappMode) return;
    const line = this.deps.el.responseBody.ownerDocument.createElement("p");
    line.className = "response-text";
    line.textContent = LISTENING;
    this.deps.el.responseBody.replaceChildren(line);
    // The round cleared the chips, but this one's own chip is how it ends.
    this.deps.el.chipsRow.hidden = false;
    this.deps.reportInteractiveRects();
  }

  // A round ending in WhatsApp mode is answered rather than offered the
  // end card; it was filed like any other.
  claimEnd(saved: boolean): boolean {
    if (!this.whatsappMode) return false;
    this.setWhatsappMode(false);
    this.deps.view.transcriptSaved = saved;
    void this.answerWhatsapp();
    return true;
  }

  async answerWhatsapp(): Promise<void> {
    const { view, el } = this.deps;
    const transcript = this.deps.stt?.rollingTranscript() ?? "";
    if (!transcript.trim()) {
      const line = el.responseBody.ownerDocument.createElement("p");
      line.className = "response-text";
      line.textContent = NOTHING_HEARD;
      el.responseBody.replaceChildren(line);
      this.deps.reportInteractiveRects();
      return;
    }
    view.whatsappReplyReady = true;
    el.responseBody.replaceChildren();
    const abort = view.beginResponse("agente");
    await this.deps.chat.runChat([{ role: "user", content: whatsappPrompt(transcript) }], "record");
    if (view.responseElement && !view.streaming && !abort.signal.aborted) this.showReplyChips();
  }

  showReplyChips(): void {
    const { view } = this.deps;
    const replies = taggedReplies(view.responseText);
    const element = view.responseElement;
    if (replies.length === 0 || !element) return;
    element.textContent = withoutReplyTags(view.responseText);
    const row = element.ownerDocument.createElement("div");
    row.className = "chips-row reply-chips";
    row.dataset.interactive = "";
    replies.forEach((reply, i) => {
      const chip = element.ownerDocument.createElement("button");
      chip.type = "button";
      chip.className = "chip chip--accent";
      const label = replies.length === 1 ? "⧉ copiar resposta" : `⧉ copiar resposta ${i + 1}`;
      chip.textContent = label;
      chip.addEventListener("click", async () => {
        chip.textContent = (await copyText(reply)) ? "copiada ✓ é só colar" : "falhou :(";
        setTimeout(() => (chip.textContent = label), REPLY_COPY_FEEDBACK_MS);
      });
      row.append(chip);
    });
    element.after(row);
    this.deps.el.responseBody.scrollTop = this.deps.el.responseBody.scrollHeight;
    this.deps.reportInteractiveRects();
  }

  private async openWhats(): Promise<void> {
    const { view, el } = this.deps;
    if (!view.responseText) return;
    const chip = el.chipOpenWhats;
    chip.textContent = (await copyText(firstReplyForOpen(view.responseText))) ? "resposta 1 copiada ✓ abrindo…" : "falhou :(";
    setTimeout(() => (chip.textContent = "abrir Whats"), OPEN_FEEDBACK_MS);
    const url = settings.whatsappWebUrl;
    if (inShell()) {
      await invoke("open_external", { url }).catch((error: unknown) => console.error("[veloro] falha ao abrir WhatsApp Web:", error));
    } else {
      window.open(url, "_blank", "noopener");
    }
  }
}
