// What a test asks of the next requests: fail with a status, stall before
// the first token or after some chunks (for a time or until the caller
// goes), or cut the stream after some chunks. Each added plan serves
// `count` requests after letting `skip` through; a standing one serves
// every request the added ones leave.

const FAIL_STATUSES = new Set([400, 401, 429, 500, 503]);

const natural = (value) => Number.isInteger(value) && value >= 0;

function planFrom(input) {
  const { fail, retryAfter, stall, afterChunks = 1, ms, cut, count = 1, skip = 0 } = input ?? {};
  const kinds = [fail !== undefined, stall !== undefined, cut !== undefined].filter(Boolean).length;
  if (kinds !== 1) throw new TypeError("dê exatamente um de fail, stall e cut");
  if (fail !== undefined && !FAIL_STATUSES.has(fail)) throw new TypeError(`fail deve ser um de ${[...FAIL_STATUSES].join(", ")}`);
  if (retryAfter !== undefined && !natural(retryAfter)) throw new TypeError("retryAfter deve ser um inteiro não negativo");
  if (stall !== undefined && stall !== "first" && stall !== "mid") throw new TypeError('stall deve ser "first" ou "mid"');
  if (ms !== undefined && !(natural(ms) && ms > 0)) throw new TypeError("ms deve ser um inteiro positivo (sem ms: até o cliente desistir)");
  if (!natural(afterChunks) || (cut !== undefined && !natural(cut))) throw new TypeError("afterChunks e cut contam blocos: inteiros não negativos");
  if (!natural(count) || count === 0 || !natural(skip)) throw new TypeError("count deve ser ao menos 1 e skip não negativo");
  if (fail !== undefined) return { fail, retryAfter, count, skip };
  if (cut !== undefined) return { cut, count, skip };
  return { stall, afterChunks: stall === "first" ? 0 : afterChunks, ms, count, skip };
}

export class Plans {
  constructor() {
    this.pending = [];
    this.standing = undefined;
  }

  add(input) {
    this.pending.push(planFrom(input));
  }

  // A plan for every request that no added plan serves (undefined: none).
  always(input) {
    this.standing = input === undefined ? undefined : planFrom(input);
  }

  // The plan this request gets, if any.
  take() {
    const plan = this.pending[0];
    if (!plan) return this.standing;
    if (plan.skip > 0) {
      plan.skip -= 1;
      return undefined;
    }
    plan.count -= 1;
    if (plan.count === 0) this.pending.shift();
    return plan;
  }
}
