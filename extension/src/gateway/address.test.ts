import { describe, expect, it } from "vitest";
import { sourceUrl } from "./address";

describe("the source socket's address", () => {
  it.each([
    ["https://www.veloro.app/v1", "wss://www.veloro.app/v1/tab-audio/source"],
    ["http://127.0.0.1:8787/v1", "ws://127.0.0.1:8787/v1/tab-audio/source"],
    ["https://gateway.example:8443/v1/", "wss://gateway.example:8443/v1/tab-audio/source"],
  ])("%s gives %s", (base, url) => {
    expect(sourceUrl(base)).toBe(url);
  });
});
