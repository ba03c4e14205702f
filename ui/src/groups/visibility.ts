// Resolves once the page is on show. The host builds the groups list's window
// hidden at start-up, long before the user opens it.
export function whenVisible(doc: Document): Promise<void> {
  if (doc.visibilityState !== "hidden") return Promise.resolve();
  return new Promise((resolve) => {
    const onChange = () => {
      if (doc.visibilityState === "hidden") return;
      doc.removeEventListener("visibilitychange", onChange);
      resolve();
    };
    doc.addEventListener("visibilitychange", onChange);
  });
}

// Calls `shown` every time the page comes back on show.
export function onShown(doc: Document, shown: () => void): void {
  doc.addEventListener("visibilitychange", () => {
    if (doc.visibilityState === "visible") shown();
  });
}
