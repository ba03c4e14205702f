// The test's pages on the development port: the driver that lets a test act
// through them, and the reports they send back.
import { createServer } from "node:http";
import { readFileSync, existsSync } from "node:fs";
import { join, extname, normalize } from "node:path";
import { EventEmitter, once } from "node:events";

export const DEV_PORT = 1420;

const DRIVER = new URL("./driver.js", import.meta.url).pathname;

// A page the test has no file for: it reports its label and carries out the
// actions queued for it.
const plainPage = (page) => `<!doctype html>
<html data-page="${page}">
  <head><title>${page}</title></head>
  <body>
    <script type="module">
      import { report, serveActions, shell } from "/driver.js";
      report({ loaded: true, label: shell ? shell.window.label : null });
      if (shell) serveActions();
    </script>
  </body>
</html>
`;

const MIME = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css", ".woff2": "font/woff2",
};

// Serves `dir` on the development port and collects what pages POST to /report.
const DRIVER_TAG = '<script type="module">import { serveActions } from "/driver.js"; serveActions();</script>';

export async function startPageServer(dir, { driveAll = false } = {}) {
  const reports = new EventEmitter();
  const received = [];
  // Actions queued for pages, which fetch them from /action?page=<name>.
  const queues = new Map();
  const waiting = new Map();
  let nextId = 1;
  let broken = null;
  const deliver = (page) => {
    const queue = queues.get(page) ?? [];
    const res = waiting.get(page);
    if (!res || queue.length === 0) return;
    waiting.delete(page);
    res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(queue.shift()));
  };
  const server = createServer((req, res) => {
    // The embedded bundle's pages call from the shell's own origin.
    res.setHeader("access-control-allow-origin", "*");
    const url = new URL(req.url, "http://x");
    if (req.method === "GET" && url.pathname === "/action") {
      const page = url.searchParams.get("page");
      waiting.set(page, res);
      deliver(page);
      return;
    }
    if (req.method === "POST" && req.url === "/report") {
      let body = "";
      req.on("data", (c) => (body += c));
      req.on("end", () => {
        const report = JSON.parse(body);
        received.push(report);
        reports.emit("report", report);
        res.writeHead(204).end();
      });
      return;
    }
    const path =
      url.pathname === "/driver.js" ? DRIVER : normalize(join(dir, url.pathname));
    const plain = url.pathname.match(/^\/([a-z]+)\.html$/);
    if (plain && !existsSync(path)) {
      res.writeHead(200, { "content-type": MIME[".html"] }).end(plainPage(plain[1]));
      return;
    }
    if ((path !== DRIVER && !path.startsWith(dir)) || !existsSync(path)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": MIME[extname(path)] ?? "application/octet-stream" });
    const body = readFileSync(path);
    // Pages that are not the test's own (the application's built pages) get
    // the driver, so the test can act on them.
    if (driveAll && extname(path) === ".html" && !body.includes("/driver.js")) {
      res.end(body.toString().replace("</body>", `${DRIVER_TAG}</body>`));
      return;
    }
    res.end(body);
  });
  server.listen(DEV_PORT);
  await once(server, "listening");
  return {
    received,
    // The first report, past or future, that satisfies `match`.
    async report(match, timeoutMs = 20000) {
      const found = received.find(match);
      if (found) return found;
      if (broken) throw broken;
      return new Promise((resolve, reject) => {
        const done = () => {
          clearTimeout(timer);
          reports.off("report", listener);
          reports.off("broken", onBroken);
        };
        const timer = setTimeout(() => {
          done();
          reject(new Error(`nenhum relatório esperado chegou; recebidos: ${JSON.stringify(received)}`));
        }, timeoutMs);
        const listener = (r) => {
          if (!match(r)) return;
          done();
          resolve(r);
        };
        const onBroken = (error) => {
          done();
          reject(error);
        };
        reports.on("report", listener);
        reports.on("broken", onBroken);
      });
    },
    // Nothing more will come (the host died): every wait fails with `error`.
    breakWith(error) {
      broken = error;
      reports.emit("broken", error);
    },
    // Has the page `page` carry out `action` ({ invoke, args } or { window })
    // and resolves with its report: { ok, value } or { ok: false, error }.
    async ask(page, action, timeoutMs = 20000) {
      const id = this.send(page, action);
      return this.report((r) => r.id === id, timeoutMs);
    },
    // Queues the action without waiting for its answer (for one that closes
    // its own page); answers its id.
    send(page, action) {
      const id = nextId++;
      if (!queues.has(page)) queues.set(page, []);
      queues.get(page).push({ id, ...action });
      deliver(page);
      return id;
    },
    stop: () => {
      for (const res of waiting.values()) res.writeHead(204).end();
      server.closeAllConnections();
      return new Promise((r) => server.close(r));
    },
  };
}
