// The companion page's one WebSocket to the desktop: the pairing token from
// the page's address, the socket's address on the page's own host, and the
// retry rule (every 1.5 s after any close, except the server's "not paired",
// after which only the user tries again). The token stays in the address
// bar: it is never written to the page's storage nor to any log line.

export const SOCKET_PATH = '/api/remote';
export const RECONNECT_MS = 1_500;
/** The server's close code for a token it does not know. */
export const NOT_PAIRED = 4001;

export type ConnectionState = 'unpaired' | 'connecting' | 'connected' | 'reconnecting';

/** The `token` query value of the page's address; null without one. */
export function tokenOf(search: string): string | null {
  const token = new URLSearchParams(search).get('token');
  return token === null || token === '' ? null : token;
}

export function socketAddress(location: Pick<Location, 'protocol' | 'host'>, token: string): string {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${location.host}${SOCKET_PATH}?token=${encodeURIComponent(token)}`;
}

export interface SocketLike {
  readyState: number;
  send(data: string): void;
  close(): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: { code: number }) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export interface ConnectionOptions {
  address: string;
  /** Opens a socket; the page's WebSocket by default. */
  open?: (address: string) => SocketLike;
  onState(state: ConnectionState): void;
  onMessage(message: Record<string, unknown>): void;
}

const OPEN = 1;

export class PhoneConnection {
  private socket: SocketLike | null = null;
  private retry: ReturnType<typeof setTimeout> | null = null;
  private everConnected = false;
  private readonly open: (address: string) => SocketLike;

  constructor(private readonly options: ConnectionOptions) {
    this.open = options.open ?? ((address) => new WebSocket(address) as unknown as SocketLike);
  }

  connect(): void {
    if (this.retry !== null) clearTimeout(this.retry);
    this.retry = null;
    this.options.onState(this.everConnected ? 'reconnecting' : 'connecting');
    const socket = this.open(this.options.address);
    this.socket = socket;
    socket.onopen = () => {
      this.everConnected = true;
      this.options.onState('connected');
      this.send({ action: 'getInitialState' });
    };
    socket.onmessage = (event) => {
      if (typeof event.data !== 'string') return;
      try {
        const message: unknown = JSON.parse(event.data);
        if (typeof message === 'object' && message !== null && !Array.isArray(message)) this.options.onMessage(message as Record<string, unknown>);
      } catch {
        // Not a message of the interface's.
      }
    };
    socket.onerror = () => socket.close();
    socket.onclose = (event) => {
      if (this.socket !== socket) return;
      this.socket = null;
      if (event.code === NOT_PAIRED) {
        this.options.onState('unpaired');
        return;
      }
      this.options.onState('reconnecting');
      this.retry = setTimeout(() => this.connect(), RECONNECT_MS);
    };
  }

  /** Sends when the socket is open; anything sent meanwhile is dropped. */
  send(message: Record<string, unknown>): boolean {
    if (this.socket === null || this.socket.readyState !== OPEN) return false;
    this.socket.send(JSON.stringify(message));
    return true;
  }
}
