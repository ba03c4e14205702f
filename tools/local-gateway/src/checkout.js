import { escapeHtml } from "./http.js";

// The local payment page that stands in for the provider's hosted checkout:
// one button that credits the account, so the app's purchase watch sees the
// balance rise just as it would after a real payment.

function page(title, body) {
  return `<!doctype html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<title>${escapeHtml(title)}</title>
<style>
  body { font-family: system-ui, sans-serif; background: #101418; color: #e8ecef; display: grid; place-items: center; min-height: 100vh; margin: 0; }
  main { background: #1b2229; border-radius: 12px; padding: 32px; width: 340px; text-align: center; }
  .preco { font-size: 2rem; margin: 12px 0 24px; }
  button { font: inherit; font-size: 1.1rem; padding: 12px 28px; border: 0; border-radius: 8px; background: #3ecf8e; color: #0b1510; cursor: pointer; }
  .nota { color: #9aa7b1; font-size: .85rem; margin-top: 20px; }
</style>
</head>
<body><main>${body}</main></body>
</html>`;
}

export function checkoutPage(checkout) {
  const { pacote } = checkout;
  if (checkout.paid) return paidPage(checkout);
  return page(
    "Pagamento — Vel Oro",
    `<h1>Créditos Vel Oro</h1>
<p>${escapeHtml(pacote.creditos)} créditos</p>
<p class="preco">${escapeHtml(pacote.preco)}</p>
<form method="post" action="/checkout/${encodeURIComponent(checkout.id)}/pay">
<button type="submit" id="pagar">Pagar ${escapeHtml(pacote.preco)}</button>
</form>
<p class="nota">Pagamento simulado pelo gateway local: nenhum valor é cobrado.</p>`,
  );
}

export function paidPage(checkout) {
  const voltar = checkout.urlRetorno
    ? `<p><a href="${escapeHtml(checkout.urlRetorno)}">Voltar</a></p>`
    : "";
  return page(
    "Pagamento aprovado — Vel Oro",
    `<h1>Pagamento aprovado</h1>
<p id="aprovado">${escapeHtml(checkout.pacote.creditos)} créditos adicionados à sua conta.</p>
${voltar}
<p class="nota">Pode fechar esta janela.</p>`,
  );
}

export function unknownCheckoutPage() {
  return page("Pagamento — Vel Oro", "<h1>Pagamento não encontrado</h1>");
}
