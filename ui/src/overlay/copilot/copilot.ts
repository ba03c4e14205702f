import type { GatewayClient } from "../../gateway";
import type { SttBridge } from "../../stt";
import type { Connection } from "../connection";
import type { MicSwitch } from "../microphone";
import type { Notices } from "../notices";
import type { PanelRecord } from "../panels";
import type { RoundListener } from "../rounds";
import { EndActions } from "./endActions";
import { WhatsappAgent, type WhatsappRounds } from "./whatsapp";
import type { OverlayStore } from "../store";
import { AutoComments, type IntervalTimers } from "./autoComment";
import { CatalogueSource } from "./catalogue";
import { Chat } from "./chat";
import { DemoStream } from "./demoStream";
import { IntentSelector } from "./intent";
import { installResponseChips } from "./responseChips";
import { ResponseView } from "./responseView";

export interface CopilotDeps {
  store: OverlayStore;
  panel: PanelRecord;
  client: GatewayClient | null;
  stt: SttBridge | null;
  connection: Connection;
  mic: MicSwitch;
  notices: Notices;
  storage: Storage | null;
  reportInteractiveRects: () => void;
  openCheckout: () => void;
  // The rounds the WhatsApp agent starts and ends.
  rounds: WhatsappRounds;
  autoCommentTimers?: IntervalTimers;
  // The screenshot note waiting to go with the next question.
  takeScreenshotNote?: () => string | null;
}

export interface Copilot {
  view: ResponseView;
  chat: Chat;
  catalogue: CatalogueSource;
  // For the rounds to tell of themselves, the end included.
  roundListener: RoundListener;
  endActions: EndActions;
  whatsapp: WhatsappAgent;
  // Outside the app only: the canned conversation.
  demo: DemoStream | null;
}

// The copilot on the main panel: the intent, asking, automatic comments and
// how answers are drawn.
export function mountCopilot(deps: CopilotDeps): Copilot {
  const { store, panel, client, stt, connection, reportInteractiveRects } = deps;
  const { el } = panel;
  let chat: Chat | null = null;
  const view = new ResponseView({
    store,
    el,
    reportInteractiveRects,
    openCheckout: deps.openCheckout,
    onFollowUp: (text) => void chat?.askFollowUp(text),
  });
  chat = new Chat({ store, client, stt, connection, view, askInput: el.askInput, takeScreenshotNote: deps.takeScreenshotNote });
  const catalogue = new CatalogueSource(client, connection);
  const auto = new AutoComments({ store, panel, client, stt, connection, catalogue, view, storage: deps.storage, reportInteractiveRects, timers: deps.autoCommentTimers });
  new IntentSelector({ panel, catalogue, mic: deps.mic, notices: deps.notices, reportInteractiveRects });
  installResponseChips(store, el, view);

  const ask = chat;
  el.askSendBtn.addEventListener("click", () => void ask.askAgent());
  el.askInput.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && !event.isComposing) {
      event.preventDefault();
      void ask.askAgent();
    }
  });

  const endActions = new EndActions({ panel, client, connection, catalogue, view, reportInteractiveRects });
  const whatsapp = new WhatsappAgent({ store, el, stt, view, chat, rounds: deps.rounds, reportInteractiveRects });

  const roundListener: RoundListener = {
    started: (options) => {
      view.reset();
      whatsapp.roundStarted(options);
      auto.startTimerIfOn();
    },
    paused: () => auto.stopTimer(),
    resumed: () => auto.startTimerIfOn(),
    ended: () => auto.stopTimer(),
    claimEnd: (saved) => whatsapp.claimEnd(saved),
    showEndActions: (text, truncated, saved) => void endActions.showEndActions(text, truncated, saved),
  };
  const demo = client ? null : new DemoStream(store, el.transcriptBody, view, chat);
  return { view, chat, catalogue, roundListener, endActions, whatsapp, demo };
}
