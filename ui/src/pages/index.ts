import "../../styles/tokens.css";
import "../../styles/transcript.css";
import { settings } from "../config/settings";
import { GatewayClient, ensureAccessToken } from "../gateway";
import { inShell } from "../shell";
import { createSttBridge, type SttBridge, type SttGateway } from "../stt";

declare global {
  interface Window {
    // The page's transcription controller, for the session controls and for
    // driving the page by hand or from tests inside the shell.
    __veloroStt?: SttBridge;
  }
}

// Outside the shell there is no capture to transcribe, so no controller.
if (inShell()) {
  const client = new GatewayClient({ baseUrl: settings.gatewayBaseUrl });
  const gateway: SttGateway = {
    // Every stream opens with a token request, so that is where a missing
    // or expired access token is exchanged first.
    sttToken: async () => {
      await ensureAccessToken(client);
      return client.sttToken();
    },
    sttSessionHeartbeat: (sessionId) => client.sttSessionHeartbeat(sessionId),
    sttSessionEnd: (sessionId) => client.sttSessionEnd(sessionId),
  };
  window.__veloroStt = createSttBridge(gateway);
}
