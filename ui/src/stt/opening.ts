import { SttStartCancelledError } from "./errors";

// One opening of a stream (the start's, or a reconnection's) that a stop or
// a cut can abandon while it waits.
export interface Opening {
  cancelled: boolean;
  cancel(): void;
  // Rejects with SttStartCancelledError once cancelled, to race a wait with.
  whenCancelled: Promise<never>;
}

export function newOpening(): Opening {
  let reject: (reason: unknown) => void = () => {};
  const whenCancelled = new Promise<never>((_resolve, fail) => (reject = fail));
  whenCancelled.catch(() => {});
  const opening: Opening = {
    cancelled: false,
    cancel: () => {
      opening.cancelled = true;
      reject(new SttStartCancelledError());
    },
    whenCancelled,
  };
  return opening;
}
