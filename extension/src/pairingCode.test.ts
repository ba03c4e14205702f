import { describe, expect, it } from "vitest";
import { checkCode, formatCode } from "./pairingCode";

describe("pairing code as typed", () => {
  it.each([
    ["", ""],
    ["v", "V"],
    ["vg", "VG"],
    ["vg7", "VG-7"],
    ["vg7k2m", "VG-7K2M"],
    ["vg7k2mq", "VG-7K2M-Q"],
    ["VG-7K2M-Q9XD", "VG-7K2M-Q9XD"],
    [" vg 7k2m - q9xd ", "VG-7K2M-Q9XD"],
    ["VG--7K2M", "VG-7K2M"],
  ])("shows %j as %j", (typed, shown) => {
    expect(formatCode(typed)).toBe(shown);
  });

  it.each([
    ["", "vazio"],
    ["V", "incompleto"],
    ["vg-7k2m-q9x", "incompleto"],
    ["vg-7k2m-q9xd", "valido"],
    ["VG-0000-1111", "valido"],
    ["X", "invalido"],
    ["VX-7K2M-Q9XD", "invalido"],
    ["VG-7K2M-Q9XDA", "invalido"],
    ["VG-7K_M", "invalido"],
    ["VG-7KÇM-Q9XD", "invalido"],
  ])("%j is %s", (typed, estado) => {
    expect(checkCode(typed).estado).toBe(estado);
  });

  it("says why a code is wrong", () => {
    expect(checkCode("VG-7K_M")).toMatchObject({ motivo: "o código tem só letras e números" });
    expect(checkCode("AB")).toMatchObject({ motivo: "o código começa com VG-" });
    expect(checkCode("VG-7K2M-Q9XD1")).toMatchObject({ motivo: "o código tem 8 caracteres depois de VG-" });
  });
});
