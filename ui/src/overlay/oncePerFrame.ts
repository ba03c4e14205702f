export type RequestFrame = (callback: () => void) => void;

const nextFrame: RequestFrame = (callback) => void requestAnimationFrame(() => callback());

// Many calls in one frame make one run, at the next frame, after every
// write of the frame: a layout read right after each write would make the
// engine lay the page out again at every store action.
export function oncePerFrame(run: () => void, requestFrame: RequestFrame = nextFrame): () => void {
  let pending = false;
  return () => {
    if (pending) return;
    pending = true;
    requestFrame(() => {
      pending = false;
      run();
    });
  };
}
