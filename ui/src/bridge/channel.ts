// The page's end of a desktop byte channel. Passed as a command argument it
// names itself ({"__channel": id}); the desktop then sends raw messages on it,
// which reach `onmessage` as ArrayBuffers, in order. The messages are pulled
// from the page's own origin (the app scheme in the window, the test bridge's
// address in tests), one request at a time: the desktop holds each request
// open until a message is ready (200), answers 204 when nothing came in a
// moment, and 410 once its side is gone.

export type ChannelHandler = (message: ArrayBuffer) => void;

// A failed pull (the desktop busy starting, a dropped connection) is tried
// again after this pause, for as long as the channel is open.
const RETRY_MS = 250;

function newChannelId(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export class Channel {
  readonly id: string;
  onmessage: ChannelHandler;
  private closed = false;
  private readonly aborter = new AbortController();

  constructor(onmessage: ChannelHandler = () => undefined) {
    this.id = newChannelId();
    this.onmessage = onmessage;
    void this.pullLoop();
  }

  /** True once the desktop side has gone or `close` was called. */
  get isClosed(): boolean {
    return this.closed;
  }

  /** Stops pulling; the desktop's next send on this channel fails. */
  close(): void {
    this.closed = true;
    this.aborter.abort();
  }

  toJSON(): { __channel: string } {
    return { __channel: this.id };
  }

  private async pullLoop(): Promise<void> {
    const url = new URL(`/__channel/${this.id}/next`, window.location.href).toString();
    while (!this.closed) {
      let response: Response;
      try {
        response = await fetch(url, { cache: 'no-store', credentials: 'same-origin', signal: this.aborter.signal });
      } catch {
        if (this.closed) return;
        await new Promise((resolve) => setTimeout(resolve, RETRY_MS));
        continue;
      }
      if (response.status === 204) continue;
      if (response.status !== 200) {
        // 410, or a page that may not pull (403): nothing more will come.
        this.closed = true;
        return;
      }
      let message: ArrayBuffer;
      try {
        message = await response.arrayBuffer();
      } catch {
        continue;
      }
      if (this.closed) return;
      try {
        this.onmessage(message);
      } catch (error) {
        // One handler failure must not stop the messages after it.
        console.warn('[bridge] channel handler failed:', error);
      }
    }
  }
}
