import { GatewayTimeoutError } from "./errors";

export interface TimeoutTimers {
  setTimeout(handler: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

// Runs a gateway call that may take at most `ms`. Past it the call's signal
// aborts the request, and the result fails with GatewayTimeoutError even if
// the call ignores its signal.
export function withTimeLimit<T>(ms: number, timers: TimeoutTimers, call: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const abort = new AbortController();
  let handle: unknown;
  const expired = new Promise<never>((_resolve, reject) => {
    handle = timers.setTimeout(() => {
      const timeout = new GatewayTimeoutError(ms);
      abort.abort(timeout);
      reject(timeout);
    }, ms);
  });
  let answered: Promise<T>;
  try {
    answered = call(abort.signal);
  } catch (failure) {
    answered = Promise.reject(failure);
  }
  return Promise.race([answered, expired]).finally(() => timers.clearTimeout(handle));
}
