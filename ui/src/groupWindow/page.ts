import { copyText } from "../overlay/clipboard";
import { windowLabel } from "../shell";
import { appendTranscriptLine, setLine } from "../groups/dom";
import { LiveSocket } from "../groups/liveSocket";
import { EXHAUSTED_TEXT, budgetText, groupIdOf, tabTitleOf, transcriptLine, type LiveMessage } from "../groups/messages";
import { failureText, liveSocketUrl, segment, type GroupsEndpoint } from "../groups/request";
import { GroupsSession } from "../groups/session";
import { whenSignedIn } from "../groups/signedIn";
import { groupWindowElements, type GroupWindowElements } from "./elements";
import { SUMMARY_PERIOD_MS, Summaries } from "./summaries";

const LABEL_PREFIX = "grupo-";

// The window's own label names its group. In an ordinary browser, where
// there is no label, "?grupo=<id>" stands in for it.
export function groupIdFromWindow(label: string | null, search: string): string {
  if (label !== null) return label.startsWith(LABEL_PREFIX) ? label.slice(LABEL_PREFIX.length) : label;
  return new URLSearchParams(search).get("grupo") ?? "";
}

function wireActions(el: GroupWindowElements, session: GroupsSession, grupoId: string): void {
  const doc = el.msg.ownerDocument;
  const act = (target: HTMLButtonElement, action: () => Promise<void>) => {
    target.addEventListener("click", () => {
      setLine(el.msg, "", "err");
      action().catch((error: unknown) => setLine(el.msg, failureText(error), "err"));
    });
  };
  act(el.hash, async () => {
    const answer = await session.request<{ hash?: unknown }>("POST", `/v1/groups/${segment(grupoId)}/pairing-hash`);
    el.hashVal.textContent = String(answer.hash ?? "");
    el.hashVal.hidden = false;
    el.copy.hidden = false;
  });
  act(el.copy, async () => {
    const code = el.hashVal.textContent ?? "";
    if (!code) return;
    if (!(await copyText(code, doc))) throw new Error("não foi possível copiar");
    setLine(el.msg, "copiado!", "ok");
  });
  act(el.alloc, async () => {
    const creditos = Number(el.creditos.value);
    if (!creditos) return;
    await session.request("POST", `/v1/groups/${segment(grupoId)}/allocate`, { creditos });
    el.creditos.value = "";
    setLine(el.msg, `alocados ${creditos} créditos`, "ok");
  });
}

// Starts a group's window: its title, a token once the user has signed in,
// the live socket for this group alone, then the buttons and the automatic
// summary's timer. Resolves when the start has ended.
export async function startGroupWindow(endpoint: GroupsEndpoint, doc: Document = document): Promise<void> {
  const el = groupWindowElements(doc);
  const grupoId = groupIdFromWindow(windowLabel(), doc.location?.search ?? "");
  el.titulo.textContent = `Grupo ${grupoId}`;
  setLine(el.authLine, "conectando…");

  const session = new GroupsSession(endpoint, {
    waiting: (n) => setLine(el.authLine, `aguardando login/gateway… (${n}/5)`),
    authenticated: () => setLine(el.authLine, "conectado", "ok"),
  });
  const ours = (message: LiveMessage) => {
    const id = groupIdOf(message);
    return id === null || id === grupoId;
  };
  const summaries = new Summaries(session, {
    resumoMsg: el.resumoMsg,
    resultados: el.resultados,
    publish: (texto) => live.send({ t: "result", grupoId, kind: "resumo", titulo: "Resumo", texto }),
  });
  const live: LiveSocket = new LiveSocket({
    url: liveSocketUrl(endpoint.baseUrl),
    grupos: [grupoId],
    subscribedText: "assinando este grupo",
    token: () => session.token,
    refreshToken: () => session.refresh(),
    view: {
      status: (text, tone) => setLine(el.wsStatus, text, tone),
      transcript: (m) => {
        if (!ours(m)) return;
        const title = tabTitleOf(m);
        if (title) el.titulo.textContent = title;
        const line = transcriptLine(m);
        appendTranscriptLine(el.tx, line);
        if (line.final) summaries.addFinal(line.text);
      },
      budget: (m) => {
        if (ours(m)) setLine(el.budget, budgetText(m));
      },
      exhausted: (m) => {
        if (ours(m)) setLine(el.budget, EXHAUSTED_TEXT, "err");
      },
    },
  });

  try {
    await whenSignedIn();
    await session.authenticate();
    live.connect();
  } catch (error) {
    setLine(el.authLine, `falha ao conectar: ${error instanceof Error ? error.message : String(error)}`, "err");
  }

  wireActions(el, session, grupoId);
  el.resumir.addEventListener("click", () => void summaries.summarize(false));
  setInterval(() => {
    if (el.auto.checked) void summaries.summarize(true);
  }, SUMMARY_PERIOD_MS);
}
