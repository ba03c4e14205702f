import { settings } from "../config/settings";
import { GatewayClient } from "../gateway";
import { inShell, invoke } from "../shell";
import {
  authenticatedSttGateway,
  browserWebSocket,
  CaptureLease,
  CloudSttEngine,
  createSttBridge,
  DictationStream,
  micLanguage,
  setEchoDetectedHandler,
  type SttBridge,
} from "../stt";
import { stepMotion } from "./breathing";
import { Checkout } from "./checkout";
import { installConsentNotice } from "./consent";
import { installLanguageKnob } from "./languageKnob";
import { mountCopilot } from "./copilot/copilot";
import { createConnection } from "./connection";
import { pageElements } from "./elements";
import { fitGlassToRenderer } from "./glass";
import { installGroupsEntry } from "./groupsEntry";
import { History } from "./history";
import { MicSwitch } from "./microphone";
import { PanelMovement } from "./movement";
import { Notices } from "./notices";
import { oncePerFrame } from "./oncePerFrame";
import { OverlayGate } from "./overlayGate";
import { PanelList } from "./panels";
import { installPointerLock } from "./pointerLock";
import { REGION_REPORT_INTERVAL_MS, RegionReporter } from "./regions";
import { SheetView } from "./sheetView";
import { renderOverlay } from "./render";
import { RefreshTick } from "./refreshTick";
import { Rounds } from "./rounds";
import { installSettingsPopover } from "./settingsPopover";
import { SPEAKING_REFRESH_MS, updateSpeakingIndicators, type SpeakingView } from "./speaking";
import { startOverlay } from "./startup";
import { collapsedSet, createOverlayStore, overlayState } from "./store";
import { installTranscriptControls } from "./transcriptControls";
import { installOverlayTools } from "./tools/install";
import { registerOverlayShortcuts } from "./tools/shortcuts";
import { tutorialElement } from "./tools/tutorial";
import { TrialWarnings } from "./trialNotice";
import { toggleHidden } from "./visibility";

declare global {
  interface Window {
    // The page's transcription controller, for driving the page by hand or
    // from tests inside the shell.
    __veloroStt?: SttBridge;
  }
}

function storageOrNull(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

const all = <T extends Element>(root: ParentNode, selector: string) => [...root.querySelectorAll<T>(selector)];

// Wires the overlay page: the store, the renderer, the panel's controls,
// rounds and credits, and the start-up that decides when the window
// appears. Holds no logic itself.
export function mountOverlay(): void {
  const shell = inShell();
  const storage = storageOrNull();
  const page = pageElements();
  const sheet = new SheetView(page.app, window, shell ? (bounds) => invoke("set_view_bounds", { bounds }) : null);
  const store = createOverlayStore({ viewportW: sheet.size.width, viewportH: sheet.size.height });
  const panels = new PanelList(page.mainPanel, storage);
  const main = panels.main.el;
  const viewport = () => sheet.size;

  const gate = new OverlayGate({ store, page, showOverlay: shell ? () => invoke("show_overlay") : null });
  const reporter = new RegionReporter(
    {
      panelRoots: () => (gate.stackHeld ? [] : panels.roots()),
      banner: page.stealthBanner,
      tutorial: () => tutorialElement(),
      hidden: () => overlayState(store).hidden,
    },
    shell ? (rects) => invoke("set_interactive_rects", { rects }) : null,
    (box) => sheet.toSheet(box),
  );
  // The regions and the part of the sheet shown follow the same layout.
  const reportInteractiveRects = () => {
    const rects = reporter.report();
    sheet.fit([...sheet.childBoxes(), ...rects]);
  };
  gate.onRegionsChanged(reportInteractiveRects);

  // Outside the shell there is neither gateway client nor transcription.
  const client = shell ? new GatewayClient({ baseUrl: settings.gatewayBaseUrl }) : null;

  const notices = new Notices(
    {
      transcriptBody: main.transcriptBody,
      panelNotices: main.panelNotices,
      sessionToggle: page.sessionToggle,
      settingsToggle: page.settingsToggle,
      reportInteractiveRects,
    },
    storage,
  );
  const trialWarnings = new TrialWarnings();
  const connection = createConnection(store, client, (credits) => {
    const due = trialWarnings.due(credits.trialStt);
    if (due) notices.showTrialNotice(due.threshold, due.minutes);
  });
  const checkout = new Checkout({ client, connection, notices });
  notices.onCheckoutAsked(() => void checkout.openCheckout());
  // Speech calls share the page's one token exchange, and the dot follows it.
  const sttGateway = client ? authenticatedSttGateway(client, (options) => connection.ensureAuthenticated(options)) : null;
  // Rounds and dictation share the host's one capture.
  const capture = new CaptureLease((command) => invoke(command));
  const stt = sttGateway ? createSttBridge(sttGateway, { capture, transcriptBody: main.transcriptBody }) : null;
  if (stt) window.__veloroStt = stt;
  const dictationStream = sttGateway
    ? new DictationStream({
        capture,
        createEngine: () => new CloudSttEngine({ source: "mic", gateway: sttGateway, createWebSocket: browserWebSocket, perfil: "voz", language: () => micLanguage() }),
      })
    : null;
  const history = new History(storage);
  history.recoverLiveTranscript();

  // Each action's drawing writes the layout; the regions are read once a
  // frame, after those writes.
  const speaking: SpeakingView = {
    targets: {
      logoDots: [page.logoDot1, page.logoDot2],
      voceBars: all<HTMLElement>(page.mainPanel, ".mic-bar--voce"),
      elesBars: all<HTMLElement>(page.mainPanel, ".mic-bar--eles"),
      voceStatus: page.micVoceStatus,
      elesStatus: page.micElesStatus,
    },
    frame: null,
  };
  const targets = { page, main, speaking, reportInteractiveRects: oncePerFrame(reportInteractiveRects) };
  const redraw = () => renderOverlay(overlayState(store), targets);
  store.subscribe(redraw);

  new PanelMovement({ store, page, viewport, reportInteractiveRects }).install(window);
  installPointerLock(window, page.overlayStack);
  installSettingsPopover(store, page, () => sheet.size.width);
  installConsentNotice({ toggle: page.toggleCompliance, status: page.consentToastCopy });
  installLanguageKnob({ knob: main.langKnob, menu: main.langMenu, storage, reportInteractiveRects });
  installGroupsEntry();
  installTranscriptControls({
    autoscrollButton: page.transcriptAutoscroll,
    copyButton: main.transcriptCopy,
    body: main.transcriptBody,
    rollingTranscript: stt ? () => stt.rollingTranscript() : null,
  });
  page.panelCollapse.addEventListener("click", () => store.dispatch(collapsedSet(!overlayState(store).collapsed)));
  page.pillExpand.addEventListener("click", () => store.dispatch(collapsedSet(false)));
  page.panelHide.addEventListener("click", () => void toggleHidden(store));

  // The overlay tools: dictation, the screenshot note, subtitles, duplicated
  // panels and the first-run tutorial.
  const tools = installOverlayTools({
    store,
    page,
    panels,
    storage,
    rollingTranscript: stt ? () => stt.rollingTranscript() : null,
    dictationStream,
    onTranscript: stt ? (listener) => stt.onTranscript(listener) : null,
    reportInteractiveRects,
  });
  gate.onPanelShown(() => tools.offerTutorial());
  const refreshTick = new RefreshTick(SPEAKING_REFRESH_MS);
  const rounds = new Rounds({
    store,
    stt,
    connection,
    notices,
    history,
    timer: page.sessionTimer,
    refreshTick,
    transcriptBody: main.transcriptBody,
    responseBody: main.responseBody,
    chipsRow: main.chipsRow,
    chipOpenWhats: main.chipOpenWhats,
    mediaAudio: page.toggleMidia,
  });
  const mic = new MicSwitch({ toggle: page.micToggle, card: page.micCardVoce, status: page.micVoceStatus }, storage, stt);
  const copilot = mountCopilot({
    store,
    panel: panels.main,
    client,
    stt,
    connection,
    mic,
    notices,
    storage,
    reportInteractiveRects,
    openCheckout: () => void checkout.openCheckout(),
    rounds,
    takeScreenshotNote: () => tools.takeScreenshotNote(),
  });

  if (shell) {
    void registerOverlayShortcuts({
      askAboutTranscript: () => void copilot.chat.askAboutTranscript(),
      toggleHidden: () => void toggleHidden(store),
    });
  }

  rounds.listen(copilot.roundListener);
  rounds.listen(tools.roundListener);
  page.sessionToggle.addEventListener("click", () => void rounds.toggle());
  page.sessionEnd.addEventListener("click", () => void rounds.endRound());
  stt?.onCorte((motivo) => notices.showCutNotice(motivo));
  stt?.onSttLatency((ms) => copilot.view.setSttLatency(ms));
  setEchoDetectedHandler(() =>
    notices.showEchoNotice(() => {
      mic.setByUser = true;
      mic.setMicEnabled(false);
    }),
  );

  if (shell) void fitGlassToRenderer(document.documentElement);
  reportInteractiveRects();
  redraw();
  rounds.drawTimer();
  setInterval(reportInteractiveRects, REGION_REPORT_INTERVAL_MS);
  sheet.watch(targets.reportInteractiveRects);
  refreshTick.add(() => {
    updateSpeakingIndicators(store, speaking, redraw, stt, mic.enabled, copilot.demo?.speaking ?? false);
    stepMotion(document, performance.now());
  });
  copilot.demo?.start();
  void startOverlay(gate, connection);
}
