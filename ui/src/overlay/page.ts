import { settings } from "../config/settings";
import { GatewayClient, ensureAccessToken } from "../gateway";
import { inShell, invoke } from "../shell";
import { createSttBridge, type SttBridge, type SttGateway } from "../stt";
import { createConnection } from "./connection";
import { pageElements } from "./elements";
import { PanelMovement } from "./movement";
import { OverlayGate } from "./overlayGate";
import { PanelList } from "./panels";
import { installPointerLock } from "./pointerLock";
import { REGION_REPORT_INTERVAL_MS, RegionReporter } from "./regions";
import { renderOverlay } from "./render";
import { installSettingsPopover } from "./settingsPopover";
import { startOverlay } from "./startup";
import { collapsedSet, createOverlayStore, overlayState } from "./store";
import { timerText } from "./timer";
import { installTranscriptControls } from "./transcriptControls";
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

function sttGateway(client: GatewayClient): SttGateway {
  return {
    // Every stream opens with a token request, so that is where a missing
    // or expired access token is exchanged first.
    sttToken: async () => {
      await ensureAccessToken(client);
      return client.sttToken();
    },
    sttSessionHeartbeat: (sessionId) => client.sttSessionHeartbeat(sessionId),
    sttSessionEnd: (sessionId) => client.sttSessionEnd(sessionId),
  };
}

// Wires the overlay page: the store, the renderer, the panel's controls and
// the start-up that decides when the window appears. Holds no logic itself.
export function mountOverlay(): void {
  const shell = inShell();
  const store = createOverlayStore();
  const page = pageElements();
  const panels = new PanelList(page.mainPanel, storageOrNull());
  const main = panels.main.el;
  const viewport = () => ({ width: window.innerWidth, height: window.innerHeight });

  let gate: OverlayGate | null = null;
  const reporter = new RegionReporter(
    {
      panelRoots: () => (gate?.stackHeld ? [] : panels.roots()),
      banner: page.stealthBanner,
      tutorial: () => null,
      hidden: () => overlayState(store).hidden,
    },
    shell ? (rects) => invoke("set_interactive_rects", { rects }) : null,
  );
  const reportInteractiveRects = () => reporter.report();

  const client = new GatewayClient({ baseUrl: settings.gatewayBaseUrl });
  const stt = shell ? createSttBridge(sttGateway(client)) : null;
  if (stt) window.__veloroStt = stt;
  const connection = createConnection(store, client);

  const targets = { page, main, reportInteractiveRects };
  store.subscribe(() => renderOverlay(overlayState(store), targets));

  new PanelMovement({ store, page, viewport, reportInteractiveRects }).install(window);
  installPointerLock(window, page.overlayStack);
  installSettingsPopover(store, page, () => window.innerWidth);
  installTranscriptControls({
    autoscrollButton: page.transcriptAutoscroll,
    copyButton: main.transcriptCopy,
    body: main.transcriptBody,
    rollingTranscript: stt ? () => stt.rollingTranscript() : null,
  });
  page.panelCollapse.addEventListener("click", () => store.dispatch(collapsedSet(!overlayState(store).collapsed)));
  page.pillExpand.addEventListener("click", () => store.dispatch(collapsedSet(false)));
  page.panelHide.addEventListener("click", () => void toggleHidden(store));

  gate = new OverlayGate({
    store,
    page,
    showOverlay: shell ? () => invoke("show_overlay") : null,
    offerTutorial: () => {},
    reportInteractiveRects,
  });

  reportInteractiveRects();
  renderOverlay(overlayState(store), targets);
  page.sessionTimer.textContent = timerText(overlayState(store).session.startedAtMs, Date.now());
  setInterval(reportInteractiveRects, REGION_REPORT_INTERVAL_MS);
  void startOverlay(gate, connection);
}
