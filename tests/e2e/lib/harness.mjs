// The pieces an end-to-end test of the real host needs: a private X server,
// the pages of the test on the development port, the host process, and
// questions to the X server about its windows.
import { spawn, execFile, execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, extname, normalize } from "node:path";
import { promisify } from "node:util";
import { EventEmitter, once } from "node:events";

const execFileAsync = promisify(execFile);
// The X and sound clients it runs answer at once; one that hangs (on a
// stalled server) fails the wait that called it instead of the whole test.
const run = async (command, args, options) => {
  try {
    return await execFileAsync(command, args, { timeout: 30000, ...options });
  } catch (error) {
    const display = options?.env?.DISPLAY;
    if (error.killed && xServers.has(display)) error.message += `\n${xServerState(xServers.get(display))}`;
    throw error;
  }
};

// The private X servers running, by display, so that a client that got no
// answer can say what its server was doing.
const xServers = new Map();

// The server's scheduling state and where in the kernel it waits, its
// listening sockets and the client sockets that hold bytes it has not read,
// each with whether the server still polls it, and every client process with
// the state of each of its threads: what a server that answers nobody is
// waiting for, or which socket it has stopped watching.
function xServerState(pid) {
  const read = (file) => {
    try {
      return readFileSync(`/proc/${file}`, "utf8").trim();
    } catch (error) {
      return `(${error.code})`;
    }
  };
  const state = (stat) => stat.slice(stat.lastIndexOf(")") + 2).split(" ")[0];
  let sockets = [];
  try {
    sockets = execFileSync("ss", ["-xapn"], { encoding: "utf8", timeout: 5000 }).split("\n").map((line) => {
      const m = line.match(/^u_str\s+(\S+)\s+(\d+)\s+\d+\s+(\S+)\s+(\d+)\s+\S+\s+(\d+)\s*(?:users:\(\("[^"]*",pid=(\d+))?/);
      return m && { listening: m[1] === "LISTEN", recvQ: Number(m[2]), local: m[3], inode: m[4], peer: m[5], pid: m[6] };
    }).filter(Boolean);
  } catch (error) {
    return `(ss: ${error.message})`;
  }
  const serverEnds = sockets.filter((s) => s.pid === String(pid) && !s.listening);
  const polled = polledSockets(pid);
  const watched = (s) => (polled.has(s.inode) ? "vigiado" : "fora do epoll do Xvfb");
  // A listening socket's queue counts connections the server has not accepted.
  const listeners = sockets.filter((s) => s.pid === String(pid) && s.listening).map((s) =>
    `${s.local}: ${s.recvQ} conexões por aceitar, ${watched(s)}`);
  const peers = new Set(serverEnds.map((s) => s.peer));
  const clients = [...new Set(sockets.filter((s) => peers.has(s.inode) && s.pid).map((s) => s.pid))];
  const threads = (client) => {
    let tids = [];
    try {
      tids = readdirSync(`/proc/${client}/task`);
    } catch {
      return "(saiu)";
    }
    return tids.map((tid) => {
      const stat = read(`${client}/task/${tid}/stat`);
      return `${read(`${client}/task/${tid}/comm`)}:${state(stat)}:${read(`${client}/task/${tid}/wchan`)}`;
    }).join(" ");
  };
  return `Xvfb ${pid}: estado ${state(read(`${pid}/stat`))}, wchan ${read(`${pid}/wchan`)}\n` +
    `escutas: ${listeners.join("; ") || "nenhuma"}\n` +
    `sockets com bytes que o Xvfb não leu: ${serverEnds.filter((s) => s.recvQ > 0).map((s) =>
      `${s.inode} (${s.recvQ} bytes, ${watched(s)})`).join(", ") || "nenhum"}\n` +
    `clientes:\n${clients.map((c) => `  ${read(`${c}/comm`)} ${c}: ${threads(c)}`).join("\n")}`;
}

// The sockets in the server's epoll set: the kernel lists, for each epoll
// instance, the inode of every file it watches.
function polledSockets(pid) {
  const inodes = new Set();
  try {
    for (const fd of readdirSync(`/proc/${pid}/fd`)) {
      if (readlinkSync(`/proc/${pid}/fd/${fd}`) !== "anon_inode:[eventpoll]") continue;
      for (const [, inode] of readFileSync(`/proc/${pid}/fdinfo/${fd}`, "utf8").matchAll(/^tfd:.*\bino:([0-9a-f]+)/gm)) {
        inodes.add(String(Number.parseInt(inode, 16)));
      }
    }
  } catch {
    // a server that is gone watches nothing
  }
  return inodes;
}

export const DEV_PORT = 1420;

// Every process a test starts gets SIGKILL when the test process dies,
// however it dies (a failed hook, a crash, ctest's kill on TIMEOUT): nothing
// of one run is left behind to disturb the next.
const [SETPRIV, ...PDEATHSIG] = ["setpriv", "--pdeathsig", "KILL", "--"];
// The same, for a command in a shell line.
const DIE_WITH_TEST = [SETPRIV, ...PDEATHSIG].join(" ");

function spawnOwned(command, args, options) {
  return spawn(SETPRIV, [...PDEATHSIG, command, ...args], options);
}

// Whether a process of group `pgid` is still running; a zombie, which only
// waits for its parent, is not.
function groupRunning(pgid) {
  for (const pid of readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    } catch {
      continue; // it ended while we looked
    }
    const [state, , pgrp] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (Number(pgrp) === pgid && state !== "Z") return true;
  }
  return false;
}

// Waits until `check` returns a truthy value, asking again after each X or
// page event would be ideal; the X server offers no such feed to a test, so
// it asks every 50 ms and gives up after `timeoutMs`. `what` names the
// condition, or is a function that describes it as last seen.
export async function waitFor(check, { timeoutMs = 15000, what = "condição" } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`tempo esgotado esperando: ${typeof what === "function" ? what() : what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export async function startXvfb({ width = 1280, height = 800 } = {}) {
  // -noreset: this Xvfb resets whenever its last client leaves, and a reset
  // re-creates a listening socket whose file is gone (with tests running side
  // by side, a running server's socket file does go away) on a new
  // descriptor while its poll set keeps the old one; the next client that gets
  // the old descriptor is never read, and waits for ever.
  const proc = spawnOwned("Xvfb", ["-displayfd", "3", "-noreset", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const exited = new Promise((resolve) => proc.on("exit", resolve));
  let text = "";
  for await (const chunk of proc.stdio[3]) {
    text += chunk.toString();
    if (text.includes("\n")) break;
  }
  if (!text.includes("\n")) throw new Error("o Xvfb saiu sem informar o display");
  const display = `:${text.trim()}`;
  xServers.set(display, proc.pid);
  return {
    display, width, height,
    async stop() {
      xServers.delete(display);
      proc.kill();
      await exited;
    },
  };
}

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

export function startHost(binary, display, extraEnv = {}, prepareHome = () => {}, keepHome = undefined) {
  const home = keepHome ?? mkdtempSync(join(tmpdir(), "veloro-e2e-"));
  prepareHome(home);
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
    ...extraEnv,
  };
  // A process group of its own, which its WebKit processes join: they outlive
  // it for a moment and write into its home meanwhile (the shader cache).
  const proc = spawnOwned(binary, [], { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  let stderr = "";
  proc.stderr.on("data", (c) => (stderr += c));
  proc.stdout.on("data", () => {});
  const exited = new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal })));
  return {
    proc,
    exited,
    stderr: () => stderr,
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGTERM");
      await exited;
    },
    // Waits for the last process of the host's group and removes its home.
    // The session bus the host autolaunched on the X display, whose launcher
    // is one of them, lasts as long as that X server: stop it first.
    async gone() {
      await waitFor(() => !groupRunning(proc.pid), { what: "o fim dos processos do host" });
      if (!keepHome) rmSync(home, { recursive: true, force: true });
    },
  };
}

// Whether a compositing manager holds the screen's selection.
export async function compositorRuns(display) {
  const { stdout } = await run(process.env.VELORO_X11_INPUT_SHAPE, ["--compositor"], { env: { ...process.env, DISPLAY: display } });
  return stdout.trim() === "yes";
}

// A compositing manager on the display, as a desktop runs one: windows then
// reach the screen through it, blended by their alpha. Resolves once it
// holds the screen, so a host started next finds it.
async function startCompositor(display) {
  const proc = spawnOwned("xcompmgr", [], { env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  proc.stderr.on("data", (c) => (stderr += c));
  const exited = new Promise((resolve) => proc.on("exit", resolve));
  const stop = async () => {
    proc.kill();
    await exited;
  };
  try {
    // One that gave up says why at once, instead of being waited for.
    await waitFor(async () => {
      if (proc.exitCode !== null || proc.signalCode !== null) {
        throw new Error(`o xcompmgr saiu (${proc.exitCode ?? proc.signalCode}): ${stderr}`);
      }
      return compositorRuns(display);
    }, { what: () => `gerenciador de composição (xcompmgr rodando; disse: ${stderr.trim() || "nada"})` });
  } catch (error) {
    await stop();
    throw error;
  }
  return { stop };
}

// Xvfb (with a compositing manager if asked), the test's pages on the
// development port and the host, wired so that a host that dies fails every
// pending wait at once with its standard error.
export async function launch(pagesDir, {
  width = 1280, height = 800, extraEnv = {}, prepareHome, home, binary = process.env.VELORO_HOST_DEVSERVER,
  driveAll = false, compositor = false,
} = {}) {
  const x = await startXvfb({ width, height });
  let manager, pages, host;
  try {
    if (compositor) manager = await startCompositor(x.display);
    pages = await startPageServer(pagesDir, { driveAll });
    host = startHost(binary, x.display, extraEnv, prepareHome, home);
  } catch (error) {
    await pages?.stop();
    await manager?.stop();
    await x.stop();
    throw error;
  }
  let stopping = false;
  host.exited.then(({ code, signal }) => {
    if (!stopping) pages.breakWith(new Error(`o host saiu (${code ?? signal}):\n${host.stderr()}`));
  });
  return {
    x,
    pages,
    host,
    async stop() {
      stopping = true;
      await host.stop();
      await pages.stop();
      await manager?.stop();
      await x.stop();
      await host.gone();
    },
  };
}

// The host's top-level windows, by title: id, geometry and map state.
export async function hostWindows(display, pid) {
  const { stdout } = await run("xwininfo", ["-root", "-children"], { env: { ...process.env, DISPLAY: display } });
  const windows = [];
  for (const line of stdout.split("\n")) {
    const m = line.match(/^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/);
    if (!m) continue;
    windows.push({ id: m[1], title: m[2], width: +m[3], height: +m[4], x: +m[5], y: +m[6] });
  }
  const owned = [];
  for (const w of windows) {
    try {
      if (pid !== undefined && (await windowPid(display, w.id)) !== pid) continue;
      owned.push({ ...w, mapped: await isMapped(display, w.id) });
    } catch {
      // The window went away between the listing and this question.
    }
  }
  return owned;
}

async function windowPid(display, id) {
  const { stdout } = await run("xprop", ["-id", id, "_NET_WM_PID"], { env: { ...process.env, DISPLAY: display } });
  const m = stdout.match(/= (\d+)/);
  return m ? Number(m[1]) : undefined;
}

export async function isMapped(display, id) {
  const { stdout } = await run("xwininfo", ["-id", id], { env: { ...process.env, DISPLAY: display } });
  return /Map State: IsViewable/.test(stdout);
}

export async function windowGeometry(display, id) {
  const { stdout } = await run("xwininfo", ["-id", id], { env: { ...process.env, DISPLAY: display } });
  const num = (label) => Number(stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height") };
}

// The sizes of the product's icon that the host gives its windows.
export const ICON_SIZES = ["16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"];

// The sizes of the icons the window offers in _NET_WM_ICON, as "WxH",
// smallest first; none when it has no icon.
export async function windowIconSizes(display, id) {
  const { stdout } = await run("xprop", ["-id", id, "_NET_WM_ICON"], { env: { ...process.env, DISPLAY: display }, maxBuffer: 64 << 20 });
  return [...stdout.matchAll(/^\s*Icon \((\d+) x (\d+)\):/gm)]
    .sort((a, b) => a[1] - b[1])
    .map((m) => `${m[1]}x${m[2]}`);
}

export async function closeLikeUser(display, id) {
  await run(process.env.VELORO_X11_CLOSE, [id], { env: { ...process.env, DISPLAY: display } });
}

// "none", "some" or "all": how much of the window takes pointer input.
export async function inputShape(display, id) {
  const { stdout } = await run(process.env.VELORO_X11_INPUT_SHAPE, [id], { env: { ...process.env, DISPLAY: display } });
  return stdout.trim();
}

// "none", "some" or "all": how much of the window is on screen (its
// bounding shape).
export async function visibleShape(display, id) {
  const { stdout } = await run(process.env.VELORO_X11_INPUT_SHAPE, ["--visible", id], { env: { ...process.env, DISPLAY: display } });
  return stdout.trim();
}

// Whether a click at the screen point (x, y) goes to the window: its input
// region holds that point.
export async function inputShapeHolds(display, id, px, py) {
  const { stdout } = await run(process.env.VELORO_X11_INPUT_SHAPE, [id, String(px), String(py)],
    { env: { ...process.env, DISPLAY: display } });
  return stdout.trim() === "in";
}

// The screen of Xvfb `x` as the user sees it: its colour at (px, py) as [r, g, b].
export async function screenPixels(x) {
  const { stdout } = await run("import", ["-window", "root", "-depth", "8", "rgb:-"],
    { env: { ...process.env, DISPLAY: x.display }, encoding: "buffer", maxBuffer: x.width * x.height * 3 + 1024 });
  return (px, py) => {
    const at = (py * x.width + px) * 3;
    return [stdout[at], stdout[at + 1], stdout[at + 2]];
  };
}

export async function xdotool(display, ...args) {
  await run("xdotool", args, { env: { ...process.env, DISPLAY: display } });
}

// The first key event an X client sees makes GDK reload its keymap, and
// keybinder then releases and takes back every grab it holds: a shortcut
// pressed at that moment slips past it. A tap on a key no shortcut uses gets
// that over with; a command the overlay page sends through the host after it
// reaches the host once its X events are handled.
export async function settleKeyboard(display, pages) {
  await xdotool(display, "key", "Shift_L");
  await pages.ask("index", { invoke: "get_stealth_state" });
}

// A private PulseAudio daemon: a null sink as the speakers (its monitor is
// what the host captures as system audio) and a null source as the
// microphone. Clients reach it through `env.PULSE_SERVER`. With
// `speakingMicrophone` the microphone is a source over a second null sink's
// monitor instead, so that sound played into that sink is what the
// microphone hears (`playLoop(file, { into: "microphone" })`).
export async function startPulse({ speakingMicrophone = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "veloro-pulse-"));
  const socket = join(dir, "native");
  const daemon = spawnOwned("pulseaudio", [
    "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
    "--realtime=no", "--high-priority=no", "--log-target=stderr", "--log-level=error",
    "-L", "module-null-sink sink_name=alto_falantes rate=48000 channels=2 format=float32le",
    ...(speakingMicrophone
      ? ["-L", "module-null-sink sink_name=boca rate=16000 channels=1 format=s16le",
        "-L", "module-remap-source source_name=microfone master=boca.monitor"]
      : ["-L", "module-null-source source_name=microfone rate=16000 channels=1 format=s16le"]),
    "-L", `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
  ], { env: { ...process.env, XDG_RUNTIME_DIR: dir, HOME: dir }, stdio: ["ignore", "ignore", "pipe"] });
  const exited = new Promise((resolve) => daemon.on("exit", resolve));
  let log = "";
  daemon.stderr.on("data", (c) => (log += c));
  const env = { PULSE_SERVER: `unix:${socket}` };
  await waitFor(async () => {
    if (daemon.exitCode !== null) throw new Error(`pulseaudio saiu: ${log}`);
    try {
      await run("pactl", ["info"], { env: { ...process.env, ...env } });
      return true;
    } catch {
      return false;
    }
  }, { what: "pulseaudio no ar" });
  // The remapped source is the microphone, not the sink's own monitor.
  if (speakingMicrophone) await run("pactl", ["set-default-source", "microfone"], { env: { ...process.env, ...env } });
  const players = [];
  return {
    env,
    // Plays a sound file into the speakers (or the speaking microphone)
    // over and over until stop(). One play that fails (a client refused by
    // a busy server) does not end the loop: the next one starts a moment
    // later.
    playLoop(file, { into = "speakers" } = {}) {
      const device = into === "microphone" ? "boca" : "alto_falantes";
      const player = spawnOwned("sh", ["-c", `while :; do ${DIE_WITH_TEST} paplay --device=${device} "$0" || sleep 0.2; done`, file],
        { env: { ...process.env, ...env }, stdio: "ignore", detached: true });
      players.push(player);
    },
    // Plays a sound file once into the speakers (or the speaking
    // microphone); resolves when it has been played.
    async playOnce(file, { into = "speakers" } = {}) {
      const device = into === "microphone" ? "boca" : "alto_falantes";
      await run("paplay", [`--device=${device}`, file], { env: { ...process.env, ...env } });
    },
    // Plays a sine of `hz` into the speakers until stop().
    playTone(hz) {
      const player = spawnOwned("sh", ["-c",
        `${DIE_WITH_TEST} sox -q -n -r 48000 -c 2 -b 16 -e signed -t raw - synth 60 sine ${hz} vol 0.5 | ` +
        `${DIE_WITH_TEST} pacat --playback --device=alto_falantes --rate=48000 --channels=2 --format=s16le`],
        { env: { ...process.env, ...env }, stdio: "ignore", detached: true });
      players.push(player);
    },
    async stop() {
      for (const p of players) {
        try { process.kill(-p.pid); } catch { /* already gone */ }
      }
      daemon.kill();
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
