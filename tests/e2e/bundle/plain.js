import { report, serveActions, shell } from "./driver.js";

await report({ loaded: true, label: shell?.window.label ?? null });
serveActions();
