import { settings } from "../../config/settings";
import { inShell, invoke } from "../../shell";
import type { PageElements } from "../elements";
import type { PanelList } from "../panels";
import { setPointerLock } from "../pointerLock";
import type { RoundListener } from "../rounds";
import { overlayState, type OverlayStore } from "../store";
import { Dictation, type DictationStreamLike } from "./dictation";
import { PanelDuplicates } from "./duplicates";
import { ScreenshotNote } from "./screenshot";
import { Subtitles } from "./subtitles";
import type { TranscriptEvent } from "../../stt";
import { FirstRunTutorial } from "./tutorial";

export interface OverlayToolsDeps {
  store: OverlayStore;
  page: PageElements;
  panels: PanelList;
  storage: Storage | null;
  rollingTranscript: (() => string) | null;
  // Dictation through the speech service, where the system has none.
  dictationStream: DictationStreamLike | null;
  // The round's transcript events, for the live subtitles.
  onTranscript: ((listener: (event: TranscriptEvent) => void) => () => void) | null;
  reportInteractiveRects: () => void;
}

export interface OverlayTools {
  // For the copilot's next question.
  takeScreenshotNote(): string | null;
  // For the moment the overlay is first shown.
  offerTutorial(): void;
  roundListener: RoundListener;
}

// The overlay's small tools on the main panel: dictation, the screenshot
// note, the subtitles switch, duplicated panels and the first-run tutorial.
export function installOverlayTools(deps: OverlayToolsDeps): OverlayTools {
  const { store, page, panels, reportInteractiveRects } = deps;
  const shell = inShell();
  const { el } = panels.main;

  new Dictation({
    askInput: el.askInput,
    button: el.dictationBtn,
    host: shell
      ? { available: () => invoke("is_dictation_available"), start: () => invoke("start_windows_dictation") }
      : null,
    stream: deps.dictationStream,
  }).install();

  const screenshot = new ScreenshotNote({
    button: el.screenshotBtn,
    capture: shell ? () => invoke("capture_screenshot_mock") : null,
    reportInteractiveRects,
  });
  screenshot.install();

  const subtitles = new Subtitles({
    panel: panels.main,
    caption: page.legenda,
    captionText: page.legendaText,
    recording: () => overlayState(store).session.mode === "record",
    onTranscript: deps.onTranscript,
  });
  subtitles.install();

  const duplicates = new PanelDuplicates({
    panels,
    app: page.app,
    stack: page.overlayStack,
    rollingTranscript: deps.rollingTranscript,
    setPointerLock,
    reportInteractiveRects,
  });
  page.groupDuplicate.addEventListener("click", () => void duplicates.duplicatePanel());

  const tutorial = new FirstRunTutorial({
    sheet: page.app,
    storage: deps.storage,
    sessionToggle: page.sessionToggle,
    recording: () => overlayState(store).session.mode === "record",
    openVideo: shell ? () => invoke("open_external", { url: settings.tutorialVideoUrl }) : null,
    reportInteractiveRects,
  });

  store.subscribe(() => {
    const { hidden } = overlayState(store);
    duplicates.setHidden(hidden);
    tutorial.setHidden(hidden);
  });

  return {
    takeScreenshotNote: () => screenshot.take(),
    offerTutorial: () => tutorial.showFirstRunTutorial(),
    // Starting a round in any way closes the tutorial for good.
    roundListener: { started: () => tutorial.finishTutorial(), paused: () => subtitles.clear(), ended: () => subtitles.clear() },
  };
}
