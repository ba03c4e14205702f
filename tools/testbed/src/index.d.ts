// Types for the tests (in ui/, tests/e2e and bench/) that start the testbed in-process.
import type { FaultPlan, Traffic } from "../../fault-proxy/src/proxy.js";
import type { LanguageOptions, LanguageStandIn } from "../../standins/src/language/index.js";
import type { PaymentStandIn } from "../../standins/src/payment/index.js";
import type { Connection, SpeechStandIn, Timers } from "../../standins/src/speech/index.js";

export { results, utteranceEnd, speechStarted } from "../../standins/src/speech/index.js";
import type { TabExtension } from "./tabExtension.js";
export { TabExtension, PairingError, type TabMessage } from "./tabExtension.js";
export type { Connection as SpeechConnection } from "../../standins/src/speech/index.js";

export interface TestbedOptions {
  /** The session credential the gateway takes; config/settings.json's when absent. */
  credential?: string;
  /** The gateway's clock (tokens, metering), also the speech stand-in's (grants, openedAt). */
  now?: () => number;
  /** The clock of the speech stand-in's 10 s idle close. */
  timers?: Timers;
  trialSeconds?: number;
  initialCredits?: number;
  accessTokenTtlSec?: number;
  heartbeatSec?: number;
  maxActiveGroups?: number;
  /** The language stand-in's pace, chunking and answer (no pause unless given). */
  language?: Partial<LanguageOptions>;
}

export interface Account {
  id: string;
  deviceId: string;
  saldo: number;
  /** Seconds. */
  trialTotal: number;
  trialUsed: number;
  bought: boolean;
}

export interface SttSession {
  id: string;
  deviceId: string;
  secondsConsumed: number;
  creditsCharged: number;
  ended: boolean;
}

export interface Group {
  id: string;
  nome: string;
  creditos: number;
  arquivado: boolean;
  /** The pairing code last answered for it; the gateway keeps only its hash. */
  codigo: string | null;
  resultados: { kind: string; titulo: string; texto: string }[];
}

export interface TabAudioPage {
  token: string | null;
  grupos: string[] | null;
  subscribed: boolean;
  /** What the gateway sent it. */
  received: { t: string; [field: string]: unknown }[];
}

export type Check = () => boolean | Promise<boolean>;

export interface Testbed {
  /** The fault proxy's, in front of the gateway. */
  readonly port: number;
  readonly origin: string;
  /** origin + "/v1": what the app's gatewayBaseUrl takes. */
  readonly baseUrl: string;
  /** The gateway itself, behind the proxy. */
  readonly gatewayOrigin: string;
  /** The speech stand-in's ws://…/v1/listen. */
  readonly sttUrl: string;
  readonly speech: SpeechStandIn;
  readonly language: LanguageStandIn;
  readonly payment: PaymentStandIn;
  readonly faults: FaultPlan;
  /** Cuts the websockets open through the proxy on `path` as a lost network would; answers how many. */
  sever(path: string): number;
  readonly traffic: Traffic;

  accounts(): Promise<Account[]>;
  account(deviceId: string): Promise<Account | undefined>;
  accessTokenCount(): Promise<number>;
  sessions(): Promise<SttSession[]>;
  session(id: string): Promise<SttSession | undefined>;
  /** The gateway's speech session the connection's grant was handed out with. */
  sessionIdOf(connection: Connection): string | undefined;
  /** Pays the checkout behind `url` as its page's button does, once the gateway has been told. */
  payCheckout(url: string): Promise<import("../../standins/src/payment/index.js").CheckoutSession>;
  /** A ledger correction that brings the account's balance to `saldo`. */
  setBalance(deviceId: string, saldo: number): Promise<void>;
  useUpTrial(deviceId: string): Promise<void>;
  revokeAccessTokens(): Promise<void>;
  /** An operator's correction of the group's wallet to `segundos` of audio. */
  setWallet(grupoId: string, segundos: number): Promise<void>;
  groups(): Promise<Group[]>;
  group(id: string): Promise<Group | undefined>;
  readonly tabAudio: {
    readonly pages: TabAudioPage[];
    until(check: Check, timeoutMs?: number): Promise<void>;
    /** Speaks an utterance on the tab that no page should show; resolves once the gateway has read its final line and published what came after. */
    speakUnheard(tab: TabExtension, seconds: number): Promise<void>;
  };
  until(check: Check, timeoutMs?: number): Promise<void>;
  close(): Promise<void>;
}

export function startTestbed(options?: TestbedOptions): Promise<Testbed>;
