import type { Answer, ToBackground } from "./messages";
import { checkCode } from "./pairingCode";
import { budgetLine, ESTADO_LABEL, SEM_SESSAO, SESSAO_KEY, streaming, type Sessao } from "./session";

// The popup: the tab it was opened on is the one Conectar streams. Every
// value from the gateway or the tab goes in as text.

function byId<T extends HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error(`popup sem #${id}`);
  return element as T;
}

const el = {
  abaTitulo: byId("aba-titulo"),
  form: byId<HTMLFormElement>("parear"),
  codigo: byId<HTMLInputElement>("codigo"),
  dica: byId("codigo-dica"),
  conectar: byId<HTMLButtonElement>("conectar"),
  sessao: byId("sessao"),
  estado: byId("estado"),
  parar: byId<HTMLButtonElement>("parar"),
  grupo: byId("grupo-nome"),
  sessaoAba: byId("sessao-aba"),
  budget: byId("budget"),
  mensagem: byId("mensagem"),
};

const DICA = el.dica.textContent ?? "";
let currentTab: chrome.tabs.Tab | null = null;
let sessao: Sessao = SEM_SESSAO;
let busy = false;

function send(message: ToBackground): Promise<Answer> {
  return chrome.runtime.sendMessage(message) as Promise<Answer>;
}

function renderCode(): void {
  const check = checkCode(el.codigo.value);
  if (check.estado !== "vazio" && el.codigo.value !== check.codigo) el.codigo.value = check.codigo;
  el.codigo.dataset.estado = check.estado;
  el.dica.dataset.estado = check.estado;
  el.dica.textContent =
    check.estado === "invalido" ? check.motivo : check.estado === "incompleto" ? "continue digitando: VG-XXXX-XXXX" : check.estado === "valido" ? "código completo" : DICA;
  const listening = streaming(sessao) && sessao.tabId === currentTab?.id;
  el.conectar.disabled = busy || listening || check.estado !== "valido" || currentTab?.id === undefined;
}

function renderSessao(): void {
  const shown = sessao.tabId !== null || sessao.mensagem !== null;
  el.sessao.hidden = !shown;
  el.estado.textContent = ESTADO_LABEL[sessao.estado];
  el.estado.dataset.estado = sessao.estado;
  el.parar.hidden = !streaming(sessao);
  el.grupo.textContent = sessao.grupo ? (sessao.grupo.nome ?? `grupo ${sessao.grupo.id}`) : "";
  el.sessaoAba.textContent = sessao.titulo ? `aba: ${sessao.titulo}` : "";
  el.budget.textContent = sessao.budget ? `⏳ ${budgetLine(sessao.budget)}` : "";
  el.mensagem.textContent = sessao.mensagem ?? "";
  el.mensagem.dataset.estado = sessao.estado;
}

el.codigo.addEventListener("input", renderCode);

el.form.addEventListener("submit", async (event) => {
  event.preventDefault();
  const check = checkCode(el.codigo.value);
  const tabId = currentTab?.id;
  if (check.estado !== "valido" || tabId === undefined || busy) return;
  busy = true;
  renderCode();
  const answer = await send({ alvo: "background", t: "conectar", tabId, codigo: check.codigo }).catch(
    (error: unknown): Answer => ({ ok: false, erro: String(error) }),
  );
  busy = false;
  renderCode();
  if (!answer.ok) {
    el.dica.dataset.estado = "invalido";
    el.dica.textContent = `não foi possível conectar: ${answer.erro}`;
  }
});

el.parar.addEventListener("click", () => void send({ alvo: "background", t: "parar" }));

chrome.storage.session.onChanged.addListener((changes) => {
  const change = changes[SESSAO_KEY];
  if (!change) return;
  sessao = (change.newValue as Sessao | undefined) ?? SEM_SESSAO;
  renderSessao();
  renderCode();
});

async function load(): Promise<void> {
  const [tab] = await chrome.tabs.query({ active: true, currentWindow: true });
  currentTab = tab ?? null;
  el.abaTitulo.textContent = currentTab?.title || "(aba sem título)";
  const stored = (await chrome.storage.session.get(SESSAO_KEY))[SESSAO_KEY] as Sessao | undefined;
  sessao = stored ?? SEM_SESSAO;
  if (sessao.codigo && el.codigo.value === "") el.codigo.value = sessao.codigo;
  renderSessao();
  renderCode();
}

void load();
