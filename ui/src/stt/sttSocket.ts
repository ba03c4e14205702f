// The narrow socket the cloud engine needs, and the page's standard
// websocket behind it.
export interface SttSocket {
  send(data: ArrayBufferView | string): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
}

export type CreateSttSocket = (url: string, protocols: string[]) => SttSocket;

export const browserWebSocket: CreateSttSocket = (url, protocols) => {
  const ws = new WebSocket(url, protocols);
  ws.binaryType = "arraybuffer";
  const socket: SttSocket = {
    send: (data) => ws.send(data),
    close: (code, reason) => ws.close(code, reason),
    onopen: null,
    onerror: null,
    onclose: null,
    onmessage: null,
  };
  ws.onopen = (event) => socket.onopen?.(event);
  ws.onerror = (event) => socket.onerror?.(event);
  ws.onclose = (event) => socket.onclose?.(event);
  ws.onmessage = (event) => socket.onmessage?.(event);
  return socket;
};
