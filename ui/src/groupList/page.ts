import { copyText } from "../overlay/clipboard";
import { inShell, invoke } from "../shell";
import { make, setLine } from "../groups/dom";
import { LiveSocket } from "../groups/liveSocket";
import { GroupsRequestError, liveSocketUrl, segment, type GroupsEndpoint } from "../groups/request";
import { GroupsSession } from "../groups/session";
import { whenSignedIn } from "../groups/signedIn";
import { onShown, whenVisible } from "../groups/visibility";
import { groupListElements, type GroupListElements } from "./elements";
import { groupCard, type CardActions, type GroupSummary } from "./groupCard";
import { LiveCards } from "./liveCards";

interface GroupsAnswer {
  saldoConta?: unknown;
  maxAtivas?: unknown;
  grupos?: unknown;
}

export const OUTSIDE_APP_NOTE = "abrir janela só funciona no app";
export const LIMIT_PREFIX = "Limite de grupos atingido. ";

function summaries(value: unknown): GroupSummary[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((g): g is Record<string, unknown> => typeof g === "object" && g !== null)
    .map((g) => ({ id: String(g.id ?? ""), nome: String(g.nome ?? ""), creditos: Number(g.creditos ?? 0), arquivado: g.arquivado === true }));
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

class GroupList {
  readonly session: GroupsSession;
  readonly live: LiveSocket;
  private readonly liveCards: LiveCards;
  private saldoConta: string | null = null;

  constructor(
    private readonly el: GroupListElements,
    endpoint: GroupsEndpoint,
  ) {
    this.session = new GroupsSession(endpoint, {
      waiting: (n) => setLine(el.authLine, `aguardando login/gateway… (${n}/5)`),
      authenticated: () => this.showConnected(),
    });
    this.liveCards = new LiveCards(el.live);
    this.live = new LiveSocket({
      url: liveSocketUrl(endpoint.baseUrl),
      subscribedText: "assinando (todos os grupos)",
      token: () => this.session.token,
      refreshToken: () => this.session.refresh(),
      view: {
        status: (text, tone) => setLine(el.wsStatus, text, tone),
        transcript: (m) => this.liveCards.transcript(m),
        budget: (m) => this.liveCards.budget(m),
        exhausted: (m) => {
          this.liveCards.exhausted(m);
          this.refreshGroups().catch((error: unknown) => console.error("[veloro] falha ao atualizar os grupos:", error));
        },
      },
    });
  }

  async connect(): Promise<void> {
    try {
      await this.session.authenticate();
      await this.refreshGroups();
    } catch (error) {
      setLine(this.el.authLine, `falha ao conectar: ${messageOf(error)}`, "err");
    }
  }

  // "conectado", with the account's balance once the list has told it.
  private showConnected(): void {
    const doc = this.el.authLine.ownerDocument;
    this.el.authLine.classList.remove("ok", "err", "muted");
    const balance = this.saldoConta === null ? [] : [` · saldo geral: ${this.saldoConta} créditos`];
    this.el.authLine.replaceChildren(make(doc, "span", "ok", "conectado"), ...balance);
  }

  async refreshGroups(): Promise<void> {
    const answer = await this.session.request<GroupsAnswer>("GET", "/v1/groups?arquivadas=true");
    const doc = this.el.authLine.ownerDocument;
    this.saldoConta = String(answer.saldoConta);
    this.showConnected();
    this.el.maxAtivas.textContent = `máx ${String(answer.maxAtivas)} ativas`;
    this.el.grupos.replaceChildren(...summaries(answer.grupos).map((group) => groupCard(doc, group, this.cardActions)));
  }

  async createGroup(): Promise<void> {
    const nome = this.el.nome.value.trim();
    if (!nome) return;
    try {
      await this.session.request("POST", "/v1/groups", { nome });
      this.el.nome.value = "";
      await this.refreshGroups();
    } catch (error) {
      const prefix = error instanceof GroupsRequestError && error.status === 409 ? LIMIT_PREFIX : "";
      (this.el.nome.ownerDocument.defaultView ?? window).alert(prefix + messageOf(error));
    }
  }

  private readonly cardActions: CardActions = {
    allocate: async (id, creditos) => {
      await this.session.request("POST", `/v1/groups/${segment(id)}/allocate`, { creditos });
      await this.refreshGroups();
    },
    pairingCode: async (id) => {
      const answer = await this.session.request<{ hash?: unknown }>("POST", `/v1/groups/${segment(id)}/pairing-hash`);
      return String(answer.hash ?? "");
    },
    openWindow: async (group) => {
      if (!inShell()) return OUTSIDE_APP_NOTE;
      await invoke("open_group_window", { grupoId: group.id, nome: group.nome });
      return null;
    },
    setArchived: async (id, arquivado) => {
      await this.session.request("POST", `/v1/groups/${segment(id)}/archive`, { arquivado });
      await this.refreshGroups();
    },
    remove: async (id) => {
      await this.session.request("DELETE", `/v1/groups/${segment(id)}`);
      await this.refreshGroups();
    },
    copy: async (text) => {
      if (!(await copyText(text, this.el.nome.ownerDocument))) throw new Error("não foi possível copiar");
    },
  };
}

// Starts the groups list once its window is first shown and the user has
// signed in: a token, the list, and then the buttons. Every later showing
// brings the list up to date. Resolves when that first start has ended.
export async function startGroupList(endpoint: GroupsEndpoint, doc: Document = document): Promise<void> {
  const el = groupListElements(doc);
  setLine(el.authLine, "conectando…");
  await Promise.all([whenVisible(doc), whenSignedIn()]);
  const page = new GroupList(el, endpoint);
  await page.connect();

  el.criar.addEventListener("click", () => void page.createGroup());
  el.subscribe.addEventListener("click", () => page.live.connect());
  el.unsub.addEventListener("click", () => page.live.disconnect());
  onShown(doc, () => {
    if (!page.session.token) {
      void page.connect();
      return;
    }
    page.refreshGroups().catch((error: unknown) => setLine(el.authLine, `falha ao conectar: ${messageOf(error)}`, "err"));
  });
}
