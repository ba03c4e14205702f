import { describe, expect, it } from "vitest";
import type { Sessao } from "../session";
import { ReconnectPolicy } from "./reconnect";
import { SourceConnection, type SocketLike } from "./sourceConnection";

// A socket as the browser's: the test opens it, speaks for the gateway and
// closes it with a code.
class FakeSocket implements SocketLike {
  readyState = 0;
  binaryType: BinaryType = "blob";
  sent: (string | ArrayBufferLike | ArrayBufferView)[] = [];
  closedWith: number | null = null;
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;

  send(data: string | ArrayBufferLike | ArrayBufferView) {
    this.sent.push(data);
  }
  close(code = 1005) {
    this.closedWith = code;
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.(new Event("open"));
  }
  answer(message: object) {
    this.onmessage?.({ data: JSON.stringify(message) } as MessageEvent);
  }
  drop(code: number, reason = "") {
    this.readyState = 3;
    this.onclose?.({ code, reason } as CloseEvent);
  }
  texts() {
    return this.sent.filter((m): m is string => typeof m === "string").map((m) => JSON.parse(m) as Record<string, unknown>);
  }
}

function connection() {
  const sockets: FakeSocket[] = [];
  const timers: { run: () => void; ms: number }[] = [];
  const patches: Partial<Sessao>[] = [];
  let ended = 0;
  let now = 0;
  const source = new SourceConnection({
    url: "ws://gateway.test/v1/tab-audio/source",
    codigo: "VG-7K2M-Q9XD",
    titulo: "Reunião",
    onChange: (patch) => patches.push(patch),
    onEnd: () => ended++,
    openSocket: () => {
      const socket = new FakeSocket();
      sockets.push(socket);
      return socket;
    },
    policy: new ReconnectPolicy(() => 0),
    now: () => now,
    setTimer: (run, ms) => timers.push({ run, ms }),
    clearTimer: () => {},
  });
  source.start();
  return {
    source,
    sockets,
    timers,
    patches,
    ended: () => ended,
    advance: (ms: number) => (now += ms),
    last: () => sockets[sockets.length - 1],
    state: () => Object.assign({}, ...patches) as Partial<Sessao>,
  };
}

const block = () => new Int16Array(1600).buffer;

describe("the tab's socket to the gateway", () => {
  it("greets with the code and title, and sends audio only once welcomed", () => {
    const c = connection();
    c.last().open();
    expect(c.last().texts()).toEqual([{ t: "hello", protocol: 1, codigo: "VG-7K2M-Q9XD", titulo: "Reunião" }]);
    expect(c.source.sendAudio(block())).toBe(false);
    c.last().answer({ t: "welcome", grupoId: "g1", nome: "Cliente", segundosRestantes: 600, fontesAtivas: 1, creditosCarteira: 10 });
    expect(c.state()).toMatchObject({ estado: "ouvindo", grupo: { id: "g1", nome: "Cliente" }, budget: { segundosRestantes: 600, creditosCarteira: 10 } });
    expect(c.source.sendAudio(block())).toBe(true);
    expect(c.last().sent.filter((m) => m instanceof ArrayBuffer)).toHaveLength(1);
    c.last().answer({ t: "budget", grupoId: "g1", segundosRestantes: 540, fontesAtivas: 2, creditosCarteira: 9 });
    expect(c.state().budget).toEqual({ segundosRestantes: 540, fontesAtivas: 2, creditosCarteira: 9 });
    c.source.setTitle("Reunião — parte 2");
    expect(c.last().texts().at(-1)).toEqual({ t: "title", titulo: "Reunião — parte 2" });
  });

  it("pauses on a lost connection and comes back with back-off, greeting with the current title", () => {
    const c = connection();
    c.last().open();
    c.last().answer({ t: "welcome", grupoId: "g1" });
    c.last().drop(1006);
    expect(c.state()).toMatchObject({ estado: "pausado" });
    expect(c.source.sendAudio(block())).toBe(false);
    c.source.setTitle("Outro título");
    // The gateway is down: the next attempts wait longer each time.
    c.timers.shift()!.run();
    c.last().drop(1006);
    c.timers.shift()!.run();
    c.last().drop(1011);
    expect(c.timers.map((t) => t.ms)).toEqual([4000]);
    c.timers.shift()!.run();
    c.last().open();
    expect(c.last().texts()).toEqual([{ t: "hello", protocol: 1, codigo: "VG-7K2M-Q9XD", titulo: "Outro título" }]);
    c.last().answer({ t: "welcome", grupoId: "g1" });
    expect(c.state()).toMatchObject({ estado: "ouvindo", mensagem: null });
    expect(c.sockets).toHaveLength(4);
    expect(c.ended()).toBe(0);
  });

  it.each([
    ["the wallet runs out", (s: FakeSocket) => s.answer({ t: "budget_exhausted", grupoId: "g1" }), "sem_credito", "crédito do grupo esgotado"],
    [
      "the code is refused",
      (s: FakeSocket) => {
        s.answer({ t: "error", code: "codigo_invalido" });
        s.drop(4401, "codigo_invalido");
      },
      "desconectado",
      "o gateway não aceitou este código",
    ],
    ["the group is deleted", (s: FakeSocket) => s.drop(4404, "grupo_excluido"), "desconectado", "o grupo foi excluído"],
  ])("ends for good when %s", (_case, gateway, estado, mensagem) => {
    const c = connection();
    c.last().open();
    c.last().answer({ t: "welcome", grupoId: "g1" });
    gateway(c.last());
    expect(c.state()).toMatchObject({ estado, mensagem });
    expect(c.ended()).toBe(1);
    expect(c.timers).toEqual([]);
    expect(c.source.sendAudio(block())).toBe(false);
    expect(c.sockets).toHaveLength(1);
  });

  it("closes with 1000 when the wallet runs out, and does not come back", () => {
    const c = connection();
    c.last().open();
    c.last().answer({ t: "welcome", grupoId: "g1" });
    c.last().answer({ t: "budget_exhausted", grupoId: "g1" });
    expect(c.last().closedWith).toBe(1000);
    expect(c.state().budget).toBeNull();
  });

  it("stopped by the user, it neither reports nor reconnects", () => {
    const c = connection();
    c.last().open();
    c.source.stop();
    expect(c.last().closedWith).toBe(1000);
    c.last().drop(1000);
    expect(c.patches).toEqual([]);
    expect(c.timers).toEqual([]);
  });
});
