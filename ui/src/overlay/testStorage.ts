// Fills a storage to its quota with one filler key, for tests of what a full
// storage does; answers how to give the room back.
export const FILLER_KEY = "teste.lastro";

export function fillStorage(storage: Storage): () => void {
  let filler = "";
  for (let chunk = 1 << 22; chunk >= 1; chunk >>= 1) {
    for (;;) {
      try {
        storage.setItem(FILLER_KEY, filler + "x".repeat(chunk));
        filler += "x".repeat(chunk);
      } catch {
        break;
      }
    }
  }
  return () => storage.removeItem(FILLER_KEY);
}
