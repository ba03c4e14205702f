// CPU use of a process over a stretch of time, in per cent of one core,
// read from /proc. The stretch is VELORO_BENCH_SECONDS long (30 s unless set).
import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";

const seconds = Number(process.env.VELORO_BENCH_SECONDS ?? 30);
const ticksPerSecond = 100;

function cpuTicks(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return Number(fields[11]) + Number(fields[12]);
}

export async function measureCpu(pid) {
  const before = cpuTicks(pid);
  await sleep(seconds * 1000);
  return ((cpuTicks(pid) - before) / ticksPerSecond / seconds) * 100;
}
