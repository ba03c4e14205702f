// CPU use of the whole application over a stretch of time, in per cent of one
// core, read from /proc: the host and every process it starts (its WebKit
// web and network processes), found by parent. The stretch is
// VELORO_BENCH_SECONDS long (30 s unless set, or unless the caller says).
import { readFileSync, readdirSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";

const defaultSeconds = Number(process.env.VELORO_BENCH_SECONDS ?? 30);
const ticksPerSecond = 100;

function readStat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    const name = text.slice(text.indexOf("(") + 1, text.lastIndexOf(")"));
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    // utime, stime, and what reaped children left behind (cutime, cstime): a
    // helper that ends inside the stretch still counts through its parent.
    const ticks = Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]);
    return { name, ppid: Number(fields[1]), ticks };
  } catch {
    return null; // it ended while we looked
  }
}

// Times each thread of the process alive now went to sleep and was woken,
// by thread id.
function wakeUps(pid) {
  const byTask = new Map();
  let tasks = [];
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return byTask;
  }
  for (const task of tasks) {
    try {
      const status = readFileSync(`/proc/${pid}/task/${task}/status`, "utf8");
      byTask.set(task, Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)?.[1] ?? 0));
    } catch {
      // it ended while we looked
    }
  }
  return byTask;
}

// Wake-ups between two readings of a process, thread by thread: one that
// ended meanwhile takes its count with it, and must not subtract it.
function wakeUpsBetween(before = new Map(), after) {
  let total = 0;
  for (const [task, count] of after) total += count - (before.get(task) ?? 0);
  return total;
}

// Ticks of `root` and all its descendants, by pid.
function treeTicks(root) {
  const stats = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readStat(entry);
    if (stat) stats.set(Number(entry), stat);
  }
  const children = new Map();
  for (const [pid, { ppid }] of stats) {
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  const tree = new Map();
  const pending = stats.has(root) ? [root] : [];
  while (pending.length > 0) {
    const pid = pending.pop();
    tree.set(pid, { ...stats.get(pid), wakeUps: wakeUps(pid) });
    pending.push(...(children.get(pid) ?? []));
  }
  return tree;
}

// { total, byProcess, wakeUpsPerSecond }: the tree's use, each process's
// share by name (the host's own name, WebKitWebProcess, WebKitNetworkProcess,
// ...), and how often its threads were woken, which on a virtual machine
// prices most of what a stream of small buffers costs (threads that ended
// within the stretch are not counted).
export async function measureTreeCpu(root, seconds = defaultSeconds) {
  const before = treeTicks(root);
  await sleep(seconds * 1000);
  const after = treeTicks(root);
  const percent = (ticks) => (ticks / ticksPerSecond / seconds) * 100;
  const byProcess = {};
  let total = 0;
  let woken = 0;
  for (const [pid, { name, ticks, wakeUps: count }] of after) {
    const used = ticks - (before.get(pid)?.ticks ?? 0);
    total += used;
    woken += wakeUpsBetween(before.get(pid)?.wakeUps, count);
    byProcess[name] = (byProcess[name] ?? 0) + percent(used);
  }
  return { total: percent(total), byProcess, wakeUpsPerSecond: woken / seconds };
}

export async function measureCpu(pid, seconds = defaultSeconds) {
  return (await measureTreeCpu(pid, seconds)).total;
}

// Waits until the application has settled after start-up (pages loaded,
// fonts and shaders ready): a second in which it uses under `percent` of one
// core, for at most `timeoutS` seconds.
export async function settle(root, { percent = 5, timeoutS = 60 } = {}) {
  for (let waited = 0; waited < timeoutS; waited++) {
    if ((await measureTreeCpu(root, 1)).total < percent) return;
  }
  throw new Error(`a aplicação não sossegou em ${timeoutS} s`);
}
