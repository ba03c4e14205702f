import { describe, expect, it } from "vitest";
import { setText } from "./liveText";

describe("setText", () => {
  it("rewrites an element's only text node in place, so a press on it still ends in a click", () => {
    const timer = document.createElement("span");
    timer.textContent = "00:00:01";
    const node = timer.firstChild;
    setText(timer, "00:00:02");
    expect(timer.textContent).toBe("00:00:02");
    expect(timer.firstChild).toBe(node);
  });

  it.each([
    ["empty", ""],
    ["holding markup", "<b>a</b> b"],
  ])("replaces the content of an element %s", (_, inner) => {
    const element = document.createElement("span");
    element.innerHTML = inner;
    setText(element, "<i>x</i>");
    expect(element.textContent).toBe("<i>x</i>");
    expect(element.childNodes).toHaveLength(1);
    expect(element.firstChild).toBeInstanceOf(Text);
  });
});
