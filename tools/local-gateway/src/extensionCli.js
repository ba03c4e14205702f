// A tab of the browser extension, by hand: pairs with a group's code and
// sends what you type as the tab's transcript.
//
//   npm --prefix tools/local-gateway run extensao -- VG-XXXX-XXXX "Reunião com cliente"
//
// Each line is a final result; a line starting with "~" a partial one;
// "/uso 30" reports 30 seconds of the tab's audio; "/sair" (or Ctrl-D) ends.
import { createInterface } from "node:readline";
import { PairingError, TabExtension } from "./extension.js";

const [codigo, titulo = "Aba de teste"] = process.argv.slice(2);
if (!codigo) {
  console.error("uso: extensao <código do grupo> [título da aba]");
  process.exit(2);
}
const origin = process.env.VELORO_LOCAL_GATEWAY_ORIGIN ?? `http://127.0.0.1:${process.env.VELORO_LOCAL_GATEWAY_PORT || 8787}`;

let tab;
try {
  tab = await TabExtension.pair(origin, codigo, { titulo });
} catch (error) {
  console.error(error instanceof PairingError ? `[extensão] ${error.message}` : `[extensão] sem conexão com ${origin}: ${error.message}`);
  process.exit(1);
}
console.log(`[extensão] aba "${titulo}" pareada com o grupo ${tab.grupoId}`);
tab.on("message", (message) => {
  if (message.t === "uso") {
    console.log(`[extensão] carteira ${message.creditosCarteira} créd · ${message.segundosRestantes} s restantes (${message.fontesAtivas} aba(s))`);
  } else if (message.t === "budget_exhausted") {
    console.log("[extensão] o crédito do grupo acabou");
  } else if (message.t === "error") {
    console.log(`[extensão] erro do gateway: ${message.code}`);
  }
});
tab.on("close", ({ code, reason }) => {
  console.log(`[extensão] conexão encerrada (${code}${reason ? ` ${reason}` : ""})`);
  process.exit(0);
});

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  const usage = /^\/uso\s+(\d+(?:[.,]\d+)?)\s*$/.exec(line);
  if (line.trim() === "/sair") break;
  if (usage) tab.send({ t: "usage", segundos: Number(usage[1].replace(",", ".")) });
  else if (line.startsWith("~")) tab.transcript(line.slice(1).trim(), { isFinal: false });
  else if (line.trim() !== "") tab.transcript(line.trim());
}
await tab.close();
