import { clearAccessToken } from "../gateway/auth";
import { groupsAuthenticate } from "./authenticate";
import { GroupsRequestError, groupsRequest, type GroupsEndpoint } from "./request";

export interface SessionView {
  waiting(attempt: number): void;
  authenticated(): void;
}

// A groups page's access token and its requests. A token the gateway refuses
// (it lapsed while the window stayed open, or the gateway restarted) is
// exchanged again once, and the request repeated with the new one.
export class GroupsSession {
  token: string | null = null;
  private refreshing: Promise<string> | null = null;

  constructor(
    readonly endpoint: GroupsEndpoint,
    private readonly view: SessionView,
  ) {}

  async authenticate(): Promise<string> {
    this.token = await groupsAuthenticate(this.endpoint, { onWaiting: (n) => this.view.waiting(n) });
    this.view.authenticated();
    return this.token;
  }

  // A fresh token, never the stored one; concurrent callers share one exchange.
  refresh(): Promise<string> {
    this.refreshing ??= (async () => {
      try {
        clearAccessToken();
        this.token = await groupsAuthenticate(this.endpoint, { force: true, onWaiting: (n) => this.view.waiting(n) });
        this.view.authenticated();
        return this.token;
      } finally {
        this.refreshing = null;
      }
    })();
    return this.refreshing;
  }

  async request<T = Record<string, unknown>>(method: string, path: string, body?: unknown): Promise<T> {
    const held = this.token;
    try {
      return await groupsRequest<T>(this.endpoint, method, path, { body, token: held });
    } catch (error) {
      if (!(error instanceof GroupsRequestError && error.status === 401 && held)) throw error;
      console.warn("[veloro] token recusado pelo gateway nos grupos, nova troca:", error);
      const token = this.token !== held ? this.token : await this.refresh();
      return groupsRequest<T>(this.endpoint, method, path, { body, token });
    }
  }
}
