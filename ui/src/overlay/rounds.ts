import { NoCreditsError, UnexpectedGatewayError } from "../gateway";
import { inShell, invoke } from "../shell";
import { SttStartCancelledError, SttTokenError, type Perfil, type SttBridge, type TranscriptSource } from "../stt";
import type { Connection } from "./connection";
import type { History, RoundOrigin } from "./history";
import { setText } from "./liveText";
import type { Notices } from "./notices";
import type { RefreshTick } from "./refreshTick";
import { overlayState, sessionEnded, sessionPaused, sessionStarted, type OverlayStore } from "./store";
import { timerText } from "./timer";

export const LIVE_SAVE_MS = 2500;
export const CREDITS_POLL_MS = 60_000;
export const END_ACTIONS_MAX_CHARS = 12_000;
const SHORT_CHARS = 120;
const SHORT_WORDS = 15;
const PREVIEW_CHARS = 60;

export interface RoundOptions {
  sources?: TranscriptSource[];
  perfil?: Perfil;
  // Filed with its round, so the history tells such rounds apart.
  origem?: RoundOrigin;
}

export interface RoundDeps {
  store: OverlayStore;
  stt: SttBridge | null;
  connection: Connection;
  notices: Notices;
  history: History;
  timer: HTMLElement;
  // Draws the timer while a round records.
  refreshTick: RefreshTick;
  transcriptBody: HTMLElement;
  responseBody: HTMLElement;
  chipsRow: HTMLElement;
  chipOpenWhats: HTMLElement;
  mediaAudio: HTMLInputElement;
  now?: () => number;
}

// What a feature that lives and dies with the round (automatic comments, the
// response on screen, the WhatsApp agent, the end card) is told of it.
export interface RoundListener {
  // Called after the panels were cleared for a new round; `options` as given.
  started?(options: RoundOptions): void;
  paused?(): void;
  resumed?(): void;
  ended?(): void;
  // Once the round is over and filed or not: a feature that answers the
  // round's end itself (the WhatsApp agent) answers true, and the round is
  // then not offered the end card.
  claimEnd?(saved: boolean): boolean;
  // The end-of-round card, given the last of a round long enough to work
  // with, and whether the history now holds it.
  showEndActions?(text: string, truncated: boolean, saved: boolean): void;
}

function interval(previous: ReturnType<typeof setInterval> | null, run: () => void, ms: number) {
  if (previous !== null) clearInterval(previous);
  return setInterval(run, ms);
}

// The text a round too short to summarise leaves in the response area.
export function tooShortMessage(text: string): string | null {
  const words = text.split(/\s+/).filter(Boolean).length;
  if (text.length >= SHORT_CHARS && words >= SHORT_WORDS) return null;
  const preview = text.length > PREVIEW_CHARS ? `${text.slice(0, PREVIEW_CHARS)}…` : text;
  return `Não captei conversa suficiente pra resumir — só ouvi: “${preview}”. Numa próxima sessão com mais fala, o resumo sai completo.`;
}

// A recording round: start, pause, resume and end, with its timer, its live
// save, the credits poll and the notices its failures call for.
export class Rounds {
  private pausedAt: number | null = null;
  private origem: RoundOrigin | undefined;
  private stopTimer: (() => void) | null = null;
  private liveSaveInterval: ReturnType<typeof setInterval> | null = null;
  private creditsPoll: ReturnType<typeof setInterval> | null = null;
  private readonly now: () => number;
  private readonly listeners: RoundListener[] = [];

  constructor(private readonly deps: RoundDeps) {
    this.now = deps.now ?? Date.now;
  }

  toggle(): Promise<void> {
    const mode = overlayState(this.deps.store).session.mode;
    if (mode === "record") return this.pauseRound();
    if (mode === "paused") return this.resumeRound();
    return this.startRound();
  }

  drawTimer(): void {
    setText(this.deps.timer, timerText(overlayState(this.deps.store).session.startedAtMs, this.now()));
  }

  // Listeners are told in the order they subscribed.
  listen(listener: RoundListener): void {
    this.listeners.push(listener);
  }

  private tell(event: (listener: RoundListener) => void): void {
    for (const listener of this.listeners) event(listener);
  }

  private perfil(options: RoundOptions = {}): Perfil {
    return options.perfil ?? (this.deps.mediaAudio.checked ? "midia" : "voz");
  }

  // The timer text changes once a second, at the first tick of the page's
  // refresh clock in the new second.
  private startRecordingIntervals(): void {
    this.stopTimer?.();
    this.stopTimer = this.deps.refreshTick.add(() => this.drawTimer());
    this.liveSaveInterval = interval(this.liveSaveInterval, () => this.saveLive(), LIVE_SAVE_MS);
  }

  private stopRecordingIntervals(): void {
    this.stopTimer?.();
    this.stopTimer = null;
    if (this.liveSaveInterval !== null) clearInterval(this.liveSaveInterval);
    this.liveSaveInterval = null;
  }

  private saveLive(): void {
    if (this.deps.stt) this.deps.history.saveLiveTranscript(this.deps.stt.rollingTranscript());
  }

  async startRound(options: RoundOptions = {}): Promise<void> {
    const { store, stt, connection } = this.deps;
    // A round whose filing failed is still in the live copy: it is filed
    // before this round's live copy takes its place.
    this.deps.history.recoverLiveTranscript();
    this.origem = options.origem;
    let startedAtMs = this.now();
    if (inShell()) {
      try {
        startedAtMs = (await invoke("start_session")).started_at_ms;
      } catch (error) {
        console.error("[veloro] falha ao iniciar sessão:", error);
      }
    }
    this.pausedAt = null;
    store.dispatch(sessionStarted({ startedAtMs }));
    this.startRecordingIntervals();
    this.drawTimer();
    this.creditsPoll = interval(this.creditsPoll, () => void connection.refreshCredits(), CREDITS_POLL_MS);

    this.deps.transcriptBody.replaceChildren();
    this.deps.responseBody.replaceChildren();
    this.deps.chipsRow.hidden = true;
    this.deps.chipOpenWhats.hidden = true;
    this.deps.notices.showFirstSessionOnboarding();

    if (!stt) {
      this.tell((l) => l.started?.(options));
      return;
    }
    stt.clearRollingTranscript();
    // With the transcript cleared, so automatic comments count from zero.
    this.tell((l) => l.started?.(options));
    try {
      await connection.ensureAuthenticated();
      await stt.start({ sources: options.sources, perfil: this.perfil(options) });
    } catch (error) {
      this.startFailed("[veloro] falha ao iniciar captura/STT:", error);
    }
  }

  async pauseRound(): Promise<void> {
    this.pausedAt = this.now();
    this.stopRecordingIntervals();
    this.tell((l) => l.paused?.());
    this.deps.store.dispatch(sessionPaused());
    this.saveLive();
    if (!this.deps.stt) return;
    try {
      await this.deps.stt.stop();
    } catch (error) {
      console.error("[veloro] falha ao pausar captura:", error);
    }
  }

  async resumeRound(): Promise<void> {
    const { store, stt, connection } = this.deps;
    const now = this.now();
    const base = overlayState(store).session.startedAtMs ?? now;
    const pause = this.pausedAt === null ? 0 : now - this.pausedAt;
    this.pausedAt = null;
    store.dispatch(sessionStarted({ startedAtMs: base + pause }));
    this.startRecordingIntervals();
    this.tell((l) => l.resumed?.());
    this.drawTimer();
    if (!stt) return;
    try {
      await connection.ensureAuthenticated();
      await stt.start({ perfil: this.perfil() });
    } catch (error) {
      this.startFailed("[veloro] falha ao retomar captura/STT:", error);
    }
  }

  async endRound(): Promise<void> {
    const { store, stt, history, notices, connection } = this.deps;
    this.stopRecordingIntervals();
    this.pausedAt = null;
    if (this.creditsPoll !== null) clearInterval(this.creditsPoll);
    this.creditsPoll = null;
    this.tell((l) => l.ended?.());
    notices.clearNotices();
    void connection.refreshCredits();
    if (inShell()) {
      try {
        await invoke("end_session");
      } catch (error) {
        console.error("[veloro] falha ao encerrar sessão:", error);
      }
    }
    // The round is over for the user at once; the transcript is read once
    // the streams have given their last results.
    store.dispatch(sessionEnded());
    this.drawTimer();
    if (stt) {
      try {
        await stt.stop();
      } catch (error) {
        console.error("[veloro] falha ao parar captura/STT:", error);
      }
    }

    const text = (stt?.rollingTranscript() ?? "").trim();
    const origem = this.origem;
    this.origem = undefined;
    // What the WhatsApp agent heard is filed however short: it is answered.
    const short = origem ? null : tooShortMessage(text);
    const saved = text !== "" && !short && this.file(text, origem);
    // Nothing worth filing: the live copy has nothing to keep either.
    if (text === "" || short) history.clearLiveTranscript();
    if (this.listeners.some((l) => l.claimEnd?.(saved) ?? false)) return;
    if (!text) return;
    if (short) {
      const line = this.deps.responseBody.ownerDocument.createElement("p");
      line.className = "response-text";
      line.textContent = short;
      this.deps.responseBody.replaceChildren(line);
      return;
    }
    this.tell((l) => l.showEndActions?.(text.slice(-END_ACTIONS_MAX_CHARS), text.length > END_ACTIONS_MAX_CHARS, saved));
  }

  // The live copy goes once the history holds the round; until then it
  // keeps the whole round for the next start to file.
  private file(text: string, origem: RoundOrigin | undefined): boolean {
    const { history } = this.deps;
    const saved = history.saveToHistory(text, origem);
    if (saved) history.clearLiveTranscript();
    else history.saveLiveTranscript(text);
    return saved;
  }

  private startFailed(log: string, error: unknown): void {
    // A start overtaken by a pause or an end is what the user asked for.
    if (error instanceof SttStartCancelledError) return;
    console.error(log, error);
    const cause = error instanceof SttTokenError ? error.causa : error;
    if (cause instanceof NoCreditsError) this.deps.notices.showCutNotice(cause.motivo);
    else if (cause instanceof UnexpectedGatewayError && cause.status === 503) this.deps.notices.showSttUnavailableNotice();
  }
}
