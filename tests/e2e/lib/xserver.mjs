// A private X server per test, and the clients a test runs on it: a client
// that hangs says what its server was doing.
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync } from "node:fs";
import { run, spawnOwned } from "./processes.mjs";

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

// Runs an X client on `display`.
export async function runOnDisplay(display, command, args, options = {}) {
  try {
    return await run(command, args, { ...options, env: { ...process.env, ...options.env, DISPLAY: display } });
  } catch (error) {
    if (error.killed && xServers.has(display)) error.message += `\n${xServerState(xServers.get(display))}`;
    throw error;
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
