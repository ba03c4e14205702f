// Reads Google Benchmark's JSON output on standard input and prints every
// benchmark beside its ratio to the run's baseline: the benchmark whose name
// contains "Baseline".
let text = "";
for await (const chunk of process.stdin) text += chunk;
const { benchmarks, context } = JSON.parse(text);
const runs = benchmarks.filter((b) => b.run_type !== "aggregate");
const baseline = runs.find((b) => /baseline/i.test(b.name));
console.log(`${context.num_cpus} CPUs at ${context.mhz_per_cpu} MHz`);
for (const b of runs) {
  const ratio = baseline ? ` ${(b.real_time / baseline.real_time).toFixed(2)}x baseline` : "";
  const perItem = b.items_per_second ? `, ${(1e9 / b.items_per_second).toFixed(2)} ns/item` : "";
  console.log(`${b.name.padEnd(40)} ${b.real_time.toFixed(0).padStart(10)} ${b.time_unit}${perItem}${ratio}`);
}
