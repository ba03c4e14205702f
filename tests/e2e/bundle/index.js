// Checks what the embedded bundle's pages live with: the bridge, the content
// security policy sent by the shell, and persistent local storage.
import { report, serveActions, shell } from "./driver.js";

const blocked = new Promise((resolve) =>
  document.addEventListener("securitypolicyviolation", (e) => resolve(e.effectiveDirective), { once: true }));
let outsideFetch = "permitido";
try {
  await fetch("https://exemplo.invalid/");
} catch {
  outsideFetch = "recusado";
}
const previousRun = localStorage.getItem("veloro.e2e.run");
localStorage.setItem("veloro.e2e.run", String(Number(previousRun ?? 0) + 1));

await report({
  loaded: true,
  href: location.href,
  origin: location.origin,
  label: shell?.window.label ?? null,
  state: shell ? await shell.invoke("get_stealth_state") : null,
  inlineScriptRan: window.inlineScriptRan === true,
  outsideFetch,
  violated: await blocked,
  previousRun,
});
serveActions();
