import { createServer } from "node:http";
import { join } from "node:path";
import { GatewayState } from "./accounts.js";
import { FaultPlan } from "./faults.js";
import { GroupBook } from "./groups.js";
import { applyCors, correlationIdOf, sendError } from "./http.js";
import { matchRoute } from "./routes.js";
import { sessionCredentialSetting } from "./settings.js";
import { SpeechStandIn } from "./speech.js";
import { TabAudioHub } from "./tabAudio.js";

export { results, utteranceEnd } from "./speech.js";

// Starts the local gateway and its speech-to-text stand-in on one port
// (0 picks a free one) and resolves once it listens. With a data directory
// its access tokens survive a restart; without one it keeps nothing.
export async function startLocalGateway(options = {}) {
  const { port = 0, host = "127.0.0.1", credential = sessionCredentialSetting(), chatWordDelayMs = 0, chatWordsPerChunk = 1, chatAnswer, timers, dataDir } = options;
  const tokenFile = dataDir ? join(dataDir, "tokens.json") : undefined;
  const state = new GatewayState({ ...options, credential, tokenFile });
  const speech = new SpeechStandIn(state, timers ? { timers } : {});
  const faults = new FaultPlan();
  const groups = new GroupBook(state, options);
  const tabAudio = new TabAudioHub(state, groups);
  const gateway = { state, speech, faults, groups, tabAudio, options: { chatWordDelayMs, chatWordsPerChunk, chatAnswer }, origin: "" };

  const server = createServer((req, res) => {
    handle(gateway, req, res).catch((error) => sendError(res, error));
  });
  server.on("upgrade", (req, socket, head) => {
    socket.on("error", () => {});
    const url = new URL(req.url ?? "/", gateway.origin);
    if (tabAudio.handles(url.pathname)) {
      tabAudio.handleUpgrade(req, socket, head, url);
      return;
    }
    if (url.pathname !== "/v1/listen") {
      socket.end("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    speech.handleUpgrade(req, socket, head, url);
  });
  server.on("clientError", (_error, socket) => {
    if (socket.writable) socket.end("HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
  });

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      server.off("error", reject);
      resolve();
    });
  });
  const address = server.address();
  gateway.origin = `http://${host}:${address.port}`;

  return {
    port: address.port,
    origin: gateway.origin,
    baseUrl: `${gateway.origin}/v1`,
    sttUrl: `ws://${host}:${address.port}/v1/listen`,
    state,
    speech,
    faults,
    groups,
    tabAudio,
    // The chat's pace, chunking and answer can be changed while it runs.
    options: gateway.options,
    close() {
      speech.close();
      tabAudio.close();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

async function handle(gateway, req, res) {
  correlationIdOf(res);
  applyCors(req, res);
  if (req.method === "OPTIONS") {
    res.writeHead(204);
    res.end();
    return;
  }
  const url = new URL(req.url ?? "/", gateway.origin);
  const fault = gateway.faults.take(req.method, url.pathname);
  if (fault?.stallMs !== undefined) {
    if (!(await gateway.faults.stall(res, fault))) return;
  } else if (fault) {
    return gateway.faults.answer(req, res, fault);
  }
  const { route, params } = matchRoute(req.method, url.pathname);
  const account = route.auth ? gateway.state.accountForBearer(req.headers.authorization) : undefined;
  await route.handler({ req, res, params, account, gateway, url });
}
