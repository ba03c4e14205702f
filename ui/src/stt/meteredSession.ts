import type { CallOptions } from "../gateway/client";
import { withTimeLimit } from "../gateway/timeLimit";
import type { CorteMotivo, HeartbeatResult, SttTokenResult } from "../gateway/types";
import type { EngineTimers } from "./engineTimers";
import { SttStartCancelledError, SttTokenError } from "./errors";
import type { Opening } from "./opening";

export interface SttGateway {
  sttToken(options?: CallOptions): Promise<SttTokenResult>;
  sttSessionHeartbeat?(sessionId: string, options?: CallOptions): Promise<HeartbeatResult>;
  sttSessionEnd?(sessionId: string, options?: CallOptions): Promise<void>;
}

// No gateway call may hold the engine for ever. The token request covers a
// sign-in as well.
export const GATEWAY_TIME_LIMITS_MS = { token: 15_000, heartbeat: 10_000, end: 10_000 } as const;

// The gateway's side of each stream: the token that opens a metered
// session, the heartbeats that keep it billed, and its end.
export class MeteredSessions {
  constructor(
    private readonly gateway: SttGateway,
    private readonly timers: EngineTimers,
  ) {}

  async requestToken(opening: Opening): Promise<SttTokenResult> {
    const { gateway, timers } = this;
    const request = withTimeLimit(GATEWAY_TIME_LIMITS_MS.token, timers, (signal) => gateway.sttToken({ signal }));
    let token: SttTokenResult;
    try {
      token = await Promise.race([request, opening.whenCancelled]);
    } catch (failure) {
      if (!(failure instanceof SttStartCancelledError)) throw new SttTokenError(failure);
      // The request runs on; the session it opens is ended once known.
      request.then((late) => this.end(late.sessionId ?? null), () => {});
      throw failure;
    }
    if (opening.cancelled) {
      this.end(token.sessionId ?? null);
      throw new SttStartCancelledError();
    }
    return token;
  }

  // Returns the stop. `cut` hears every answer that the session was cut,
  // even one that arrives after the stop: the caller knows whether it still
  // matters.
  heartbeat(sessionId: string | null, heartbeatSec: number | undefined, cut: (motivo: CorteMotivo) => void): () => void {
    const { gateway, timers } = this;
    if (!sessionId || !heartbeatSec || !gateway.sttSessionHeartbeat) return () => {};
    const beat = gateway.sttSessionHeartbeat.bind(gateway);
    const handle = timers.setInterval(() => {
      withTimeLimit(GATEWAY_TIME_LIMITS_MS.heartbeat, timers, (signal) => beat(sessionId, { signal })).then(
        (answer) => {
          if (answer.status === "cortada") cut(answer.motivo);
        },
        () => {},
      );
    }, heartbeatSec * 1000);
    return () => timers.clearInterval(handle);
  }

  end(sessionId: string | null): void {
    const { gateway, timers } = this;
    if (sessionId === null || !gateway.sttSessionEnd) return;
    const end = gateway.sttSessionEnd.bind(gateway);
    // The gateway meters by heartbeats as well; a lost end costs little.
    withTimeLimit(GATEWAY_TIME_LIMITS_MS.end, timers, (signal) => end(sessionId, { signal })).catch(() => {});
  }
}
