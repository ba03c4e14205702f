import { EventEmitter } from "node:events";
import { randomUUID } from "node:crypto";
import pg from "pg";
import type { GatewayToPage } from "../../contract/gateway.ts";
import type { PostgresDatabase } from "./db/postgres.ts";

// What one instance tells every instance about a group: a message for the
// account's subscribed pages (and, for an exhausted wallet, the group's
// tabs), or that the group closed and its tabs must let go. On SQLite there
// is one instance and the bus stays in the process; on PostgreSQL it rides
// on LISTEN/NOTIFY, so a tab paired through one instance reaches a desktop
// subscribed through another.

export type GroupEvent =
  | { kind: "page"; accountId: string; grupoId: string; message: GatewayToPage }
  | { kind: "closed"; grupoId: string; reason: string };

export interface GroupBus {
  publish(event: GroupEvent): Promise<void>;
  on(listener: (event: GroupEvent) => void): void;
  close(): Promise<void>;
}

export class LocalBus implements GroupBus {
  private readonly emitter = new EventEmitter();

  async publish(event: GroupEvent): Promise<void> {
    this.emitter.emit("event", event);
  }

  on(listener: (event: GroupEvent) => void): void {
    this.emitter.on("event", listener);
  }

  async close(): Promise<void> {
    this.emitter.removeAllListeners();
  }
}

const CHANNEL = "veloro_group_events";
// NOTIFY payloads stop at 8000 bytes; a longer event waits in a table and
// the notification carries its id.
const MAX_INLINE_BYTES = 7000;

export class PostgresBus implements GroupBus {
  private readonly emitter = new EventEmitter();
  private listener: pg.Client | null = null;
  private closed = false;

  private constructor(private readonly db: PostgresDatabase) {}

  static async start(db: PostgresDatabase, onError: (error: Error) => void): Promise<PostgresBus> {
    const bus = new PostgresBus(db);
    await bus.listen(onError);
    return bus;
  }

  private async listen(onError: (error: Error) => void): Promise<void> {
    const client = new pg.Client({ connectionString: this.db.url });
    client.on("notification", (note) => {
      if (note.channel === CHANNEL && note.payload) this.deliver(note.payload).catch(onError);
    });
    // A lost listening connection is opened again; events sent meanwhile are missed,
    // as a page that reconnects gets the group's state afresh.
    client.on("error", (error) => {
      onError(error);
      client.end().catch(() => undefined);
      if (this.closed) return;
      this.listener = null;
      setTimeout(() => {
        if (!this.closed) this.listen(onError).catch(onError);
      }, 1000).unref();
    });
    await client.connect();
    await client.query(`LISTEN ${CHANNEL}`);
    this.listener = client;
  }

  private async deliver(payload: string): Promise<void> {
    const note = JSON.parse(payload) as { ref?: string; event?: GroupEvent };
    let event = note.event;
    if (note.ref) {
      const [row] = await this.db.query<{ payload: string }>("SELECT payload FROM group_events WHERE id = $1", [note.ref]);
      event = row ? (JSON.parse(row.payload) as GroupEvent) : undefined;
    }
    if (event) this.emitter.emit("event", event);
  }

  async publish(event: GroupEvent): Promise<void> {
    let payload = JSON.stringify({ event });
    if (Buffer.byteLength(payload) > MAX_INLINE_BYTES) {
      const id = randomUUID();
      await this.db.run("INSERT INTO group_events (id, payload, created_at) VALUES ($1, $2, $3)", [id, JSON.stringify(event), Date.now()]);
      payload = JSON.stringify({ ref: id });
    }
    await this.db.query("SELECT pg_notify($1, $2)", [CHANNEL, payload]);
  }

  on(listener: (event: GroupEvent) => void): void {
    this.emitter.on("event", listener);
  }

  async close(): Promise<void> {
    this.closed = true;
    this.emitter.removeAllListeners();
    await this.listener?.end().catch(() => undefined);
  }
}
