import { AuthError, clearAccessToken, type GatewayClient } from "../../gateway";
import type { ChatMessage } from "../../gateway/types";
import type { SttBridge } from "../../stt";
import type { Connection } from "../connection";
import { overlayState, type OverlayStore } from "../store";
import { chatContext, withSystemPrompt, withTranscriptContext, type ChatMode } from "./prompt";
import type { ResponseView } from "./responseView";

export const LOCAL_WORD_MS = 70;

export interface ChatDeps {
  store: OverlayStore;
  client: GatewayClient | null;
  stt: SttBridge | null;
  connection: Connection;
  view: ResponseView;
  askInput: HTMLInputElement;
  // The screenshot note waiting to go with the next question.
  takeScreenshotNote?: () => string | null;
}

// Asking the copilot: the ask field, follow-ups and the shortcut, answered
// through the gateway's streamed chat (or typed locally without one).
export class Chat {
  constructor(private readonly deps: ChatDeps) {}

  private transcript(): string {
    return this.deps.stt?.rollingTranscript().trim() ?? "";
  }

  async askAgent(): Promise<void> {
    const { view, askInput } = this.deps;
    const question = askInput.value.trim();
    const note = this.deps.takeScreenshotNote?.() ?? null;
    if (!question && !note) return;
    askInput.value = "";
    const previous = view.responseText;
    const conversation = view.currentConversation;
    view.appendMessage("you", question || "[captura de tela]");
    view.beginResponse("agente");
    let content = note ? `${question}\n\n[Captura de tela anexada: ${note}]` : question;
    let messages: ChatMessage[];
    if (previous && conversation) {
      messages = [...conversation.baseMessages, { role: "assistant", content: previous }, { role: "user", content }];
    } else {
      const transcript = this.transcript();
      if (transcript) content = withTranscriptContext(content, transcript);
      messages = [{ role: "user", content }];
    }
    await this.runChat(messages, "ask");
  }

  async askFollowUp(text: string): Promise<void> {
    const { view } = this.deps;
    const conversation = view.currentConversation;
    const transcript = conversation?.roundTranscript;
    const messages: ChatMessage[] = [
      ...(conversation?.baseMessages ?? []),
      ...(view.responseText ? [{ role: "assistant" as const, content: view.responseText }] : []),
      { role: "user", content: transcript ? withTranscriptContext(text, transcript) : text },
    ];
    view.beginResponse("agente");
    await this.runChat(messages, conversation?.mode ?? "ask");
  }

  async askAboutTranscript(): Promise<void> {
    const { store, view } = this.deps;
    if (overlayState(store).session.mode !== "record" || view.streaming) return;
    const text = this.deps.stt?.rollingTranscript() ?? "";
    if (!text.trim()) return;
    view.beginResponse("agente");
    await this.runChat([{ role: "user", content: `Transcrição da conversa até agora:\n\n${text}` }], "record");
  }

  // Runs one chat for the response just begun; its stream writes only into
  // that response.
  async runChat(messages: ChatMessage[], mode: ChatMode): Promise<void> {
    const { view, client, connection } = this.deps;
    view.currentConversation = { mode, baseMessages: messages };
    if (!client) {
      const last = [...messages].reverse().find((m) => m.role === "user")?.content ?? "";
      this.typeOutLocally(`[fallback sem gateway] "${last}" — resposta simulada localmente.`);
      return;
    }
    const abort = view.currentAbort();
    if (!abort) return;
    try {
      await connection.ensureAuthenticated();
    } catch (error) {
      view.showGenerationError(error, abort);
      return;
    }
    const full = withSystemPrompt(messages);
    const uncertain = mode === "record" && (this.deps.stt?.hasRecentLowConfidence() ?? false);
    try {
      await this.streamChat(full, mode, abort, uncertain);
    } catch (error) {
      if (!view.owns(abort)) return;
      if (!(error instanceof AuthError)) {
        view.showGenerationError(error, abort);
        return;
      }
      clearAccessToken();
      const retry = view.renewAbort(abort);
      if (!retry) return;
      try {
        await connection.ensureAuthenticated({ forceRefresh: true });
        await this.streamChat(full, mode, retry, uncertain);
      } catch (again) {
        if (view.owns(retry)) view.showGenerationError(again, retry);
      }
    }
  }

  private async streamChat(full: ChatMessage[], mode: ChatMode, abort: AbortController, uncertain: boolean): Promise<void> {
    const { view, client } = this.deps;
    if (!client) return;
    for await (const chunk of client.chatStream({ messages: full, contexto: chatContext(mode) }, abort.signal)) {
      if (!view.owns(abort)) return;
      const text = chunk.delta?.content ?? "";
      if (text) view.appendDelta(text, abort);
      if (chunk.finishReason !== undefined && chunk.finishReason !== null) {
        view.finishResponse({ uncertain }, abort);
        return;
      }
    }
    if (view.owns(abort)) view.finishResponse({ uncertain }, abort);
  }

  // Types a text into the current response a word at a time, as a stream
  // would, where there is no gateway to ask.
  typeOutLocally(text: string): void {
    const { view } = this.deps;
    const abort = view.currentAbort();
    if (!abort || !view.responseElement) return;
    const words = text.split(" ");
    let next = 0;
    const timer = setInterval(() => {
      if (!view.owns(abort)) {
        clearInterval(timer);
        return;
      }
      if (next < words.length) {
        view.appendDelta(`${words[next++]} `, abort);
        return;
      }
      clearInterval(timer);
      view.finishResponse({ uncertain: false }, abort);
    }, LOCAL_WORD_MS);
  }
}
