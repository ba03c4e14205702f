import { describe, expect, it, vi } from "vitest";
import { ListenerSet } from "./listenerSet";

describe("ListenerSet", () => {
  it("tells every listener present when the emit began, even one removed by another meanwhile", () => {
    const set = new ListenerSet<[string]>();
    const heard: string[] = [];
    let removeSecond = () => {};
    set.add((value) => {
      heard.push(`a:${value}`);
      removeSecond();
    });
    removeSecond = set.add((value) => heard.push(`b:${value}`));
    set.emit("x");
    set.emit("y");
    expect(heard).toEqual(["a:x", "b:x", "a:y"]);
    expect(set.size).toBe(1);
  });

  it("with a warning logs a throwing listener and still tells the rest; without one the throw reaches the emitter", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const failure = new Error("boom");
    const guarded = new ListenerSet<[]>("[veloro] falha:");
    const after = vi.fn();
    guarded.add(() => {
      throw failure;
    });
    guarded.add(after);
    guarded.emit();
    expect(after).toHaveBeenCalledOnce();
    expect(warn).toHaveBeenCalledWith("[veloro] falha:", failure);

    const plain = new ListenerSet<[]>();
    plain.add(() => {
      throw failure;
    });
    expect(() => plain.emit()).toThrow(failure);
    warn.mockRestore();
  });
});
