// Shows the window title on a page that is not built yet.
export function showTitle(): void {
  const heading = document.createElement("h1");
  heading.textContent = document.title;
  document.body.replaceChildren(heading);
}
