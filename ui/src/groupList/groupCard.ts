import { button, make, setLine } from "../groups/dom";
import { failureText } from "../groups/request";

export interface GroupSummary {
  id: string;
  nome: string;
  creditos: number;
  arquivado: boolean;
}

// What the card's buttons do; each rejects with the failure to show.
export interface CardActions {
  allocate(id: string, creditos: number): Promise<void>;
  pairingCode(id: string): Promise<string>;
  // Answers a message to show instead, outside the app.
  openWindow(group: GroupSummary): Promise<string | null>;
  setArchived(id: string, arquivado: boolean): Promise<void>;
  remove(id: string): Promise<void>;
  copy(text: string): Promise<void>;
}

export const PAIRING_HINT = 'cole na extensão (campo "código do grupo")';

// One group of the list: its wallet, the buttons that act on it, the
// pairing code once generated, and a line for what went wrong.
export function groupCard(doc: Document, group: GroupSummary, actions: CardActions): HTMLElement {
  const card = make(doc, "div", group.arquivado ? "card arch" : "card");
  card.dataset.grupoId = group.id;

  const head = make(doc, "div", "row");
  const pill = `carteira: ${group.creditos} créd${group.arquivado ? " · arquivado" : ""}`;
  head.append(make(doc, "b", "name", group.nome), make(doc, "span", "pill", pill));

  const amount = make(doc, "input", "amount");
  Object.assign(amount, { type: "number", min: "0", step: "1", placeholder: "créditos" });
  const allocate = button(doc, "Alocar →");
  const generate = button(doc, "Gerar código", true);
  const open = button(doc, "Abrir janela");
  const archive = button(doc, group.arquivado ? "Desarquivar" : "Arquivar");
  const remove = button(doc, "Excluir");
  const controls = make(doc, "div", "row");
  controls.append(amount, allocate, generate, open, archive, remove);

  const code = make(doc, "span", "hash");
  const copy = button(doc, "Copiar");
  const pairing = make(doc, "div", "row");
  pairing.hidden = true;
  pairing.append(code, copy, make(doc, "span", "muted hint", PAIRING_HINT));

  const message = make(doc, "div", "msg err");
  card.append(head, controls, pairing, message);

  const onClick = (target: HTMLButtonElement, action: () => Promise<void>) => {
    target.addEventListener("click", () => {
      setLine(message, "", "err");
      action().catch((error: unknown) => setLine(message, failureText(error), "err"));
    });
  };
  onClick(allocate, async () => {
    const creditos = Number(amount.value);
    if (!creditos) return;
    await actions.allocate(group.id, creditos);
  });
  onClick(generate, async () => {
    code.textContent = await actions.pairingCode(group.id);
    pairing.hidden = false;
  });
  onClick(copy, async () => {
    await actions.copy(code.textContent ?? "");
    setLine(message, "copiado!", "ok");
  });
  onClick(open, async () => {
    const note = await actions.openWindow(group);
    if (note) setLine(message, note, "err");
  });
  onClick(archive, () => actions.setArchived(group.id, !group.arquivado));
  onClick(remove, () => actions.remove(group.id));
  return card;
}
