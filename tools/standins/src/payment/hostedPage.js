import { escapeHtml } from "../http.js";

// The hosted payment page the session's url opens: the order and one
// button that pays. Nothing is charged; the page says so.

const money = (amount, currency) =>
  new Intl.NumberFormat("pt-BR", { style: "currency", currency: currency.toUpperCase() }).format(amount / 100);

function page(title, body) {
  return `<!doctype html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<style>
  body { font-family: system-ui, sans-serif; background: #f5f6f8; color: #1a1f36; display: grid; place-items: center; min-height: 100vh; margin: 0; }
  main { background: #fff; border-radius: 12px; box-shadow: 0 4px 24px #0001; padding: 32px; width: 360px; }
  h1 { font-size: 1.2rem; margin: 0 0 16px; }
  ul { list-style: none; padding: 0; margin: 0 0 16px; }
  li { display: flex; justify-content: space-between; padding: 6px 0; border-bottom: 1px solid #eef0f3; }
  .total { font-size: 1.8rem; margin: 8px 0 24px; }
  button { font: inherit; font-size: 1.05rem; width: 100%; padding: 12px; border: 0; border-radius: 8px; background: #635bff; color: #fff; cursor: pointer; }
  a { color: #635bff; }
  .nota { color: #697386; font-size: .85rem; margin-top: 20px; text-align: center; }
</style>
</head>
<body><main>${body}</main></body>
</html>`;
}

export function payPage(session, items) {
  const total = money(session.amount_total, session.currency);
  const lines = items.map((item) => `<li><span>${escapeHtml(item.name)} × ${item.quantity}</span><span>${escapeHtml(money(item.unitAmount * item.quantity, item.currency))}</span></li>`).join("");
  const cancel = session.cancel_url ? `<p class="nota"><a id="cancelar" href="${escapeHtml(session.cancel_url)}">Cancelar e voltar</a></p>` : "";
  return page(
    "Pagamento",
    `<h1>Finalizar pagamento</h1>
<ul>${lines}</ul>
<p class="total">${escapeHtml(total)}</p>
<form method="post" action="/c/pay/${encodeURIComponent(session.id)}">
<button type="submit" id="pagar">Pagar ${escapeHtml(total)}</button>
</form>
${cancel}
<p class="nota">Ambiente de teste: nenhum valor é cobrado.</p>`,
  );
}

export function paidPage(session) {
  return page(
    "Pagamento aprovado",
    `<h1>Pagamento aprovado</h1>
<p id="aprovado">Recebemos ${escapeHtml(money(session.amount_total, session.currency))}. Pode fechar esta janela.</p>`,
  );
}

export function closedPage(title, text) {
  return page(title, `<h1>${escapeHtml(title)}</h1><p>${escapeHtml(text)}</p>`);
}
