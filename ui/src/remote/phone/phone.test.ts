// @vitest-environment node
// The companion page's connection rules and D-pad repeat, on fake sockets and timers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NOT_PAIRED, PhoneConnection, RECONNECT_MS, socketAddress, tokenOf, type ConnectionState, type SocketLike } from './connection';
import { holdToRepeat } from './holdRepeat';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the pairing token and the socket address', () => {
  it.each([
    ['?token=0123abcd', '0123abcd'],
    ['?token=', null],
    ['', null],
    ['?x=1&token=a%20b', 'a b'],
  ])('reads %j as %j', (search, token) => expect(tokenOf(search)).toBe(token));

  it('connects to the page’s own host, over wss when the page came over https', () => {
    expect(socketAddress({ protocol: 'http:', host: '127.0.0.1:11470' }, 'a b&c')).toBe('ws://127.0.0.1:11470/api/remote?token=a%20b%26c');
    expect(socketAddress({ protocol: 'https:', host: 'tv.local' }, 't')).toBe('wss://tv.local/api/remote?token=t');
  });
});

describe('the connection', () => {
  function harness() {
    interface FakeSocket extends SocketLike {
      sent: string[];
    }
    const sockets: FakeSocket[] = [];
    const states: ConnectionState[] = [];
    const messages: unknown[] = [];
    const connection = new PhoneConnection({
      address: 'ws://127.0.0.1:1/api/remote?token=t',
      open: () => {
        const socket: FakeSocket = {
          sent: [], readyState: 0, onopen: null, onmessage: null, onclose: null, onerror: null,
          send(data: string) { socket.sent.push(data); },
          close() { socket.onclose?.({ code: 1006 }); },
        };
        sockets.push(socket);
        return socket;
      },
      onState: (state) => states.push(state),
      onMessage: (message) => messages.push(message),
    });
    const opened = (socket = sockets.at(-1)!) => {
      socket.readyState = 1;
      socket.onopen?.({});
    };
    return { connection, sockets, states, messages, opened };
  }

  it('asks for the state on open and hands on only JSON objects', () => {
    const { connection, sockets, messages, opened, states } = harness();
    connection.connect();
    expect(connection.send({ action: 'nav', key: 'up' })).toBe(false);
    opened();
    expect(sockets[0].sent).toEqual(['{"action":"getInitialState"}']);
    for (const data of ['{"type":"view","view":"none"}', 'not json', '[1]', '5']) sockets[0].onmessage?.({ data });
    expect(messages).toEqual([{ type: 'view', view: 'none' }]);
    expect(states).toEqual(['connecting', 'connected']);
  });

  it('tries again 1.5 s after a lost connection, and not after "not paired"', () => {
    const { connection, sockets, states, opened } = harness();
    connection.connect();
    opened();
    sockets[0].onclose?.({ code: 1006 });
    expect(states.at(-1)).toBe('reconnecting');
    vi.advanceTimersByTime(RECONNECT_MS - 1);
    expect(sockets).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(sockets).toHaveLength(2);
    sockets[1].onclose?.({ code: NOT_PAIRED });
    expect(states.at(-1)).toBe('unpaired');
    vi.advanceTimersByTime(60_000);
    expect(sockets).toHaveLength(2);
  });
});

describe('holding a D-pad direction', () => {
  it('sends at 0, 350, 555, 745 and 920 ms within a second, and stops on release', () => {
    const at: number[] = [];
    const start = Date.now();
    const stop = holdToRepeat(() => at.push(Date.now() - start));
    vi.advanceTimersByTime(1_000);
    stop();
    vi.advanceTimersByTime(1_000);
    expect(at).toEqual([0, 350, 555, 745, 920]);
  });

  it('never repeats faster than every 60 ms', () => {
    const at: number[] = [];
    const start = Date.now();
    const stop = holdToRepeat(() => at.push(Date.now() - start));
    vi.advanceTimersByTime(5_000);
    stop();
    const gaps = at.slice(1).map((t, i) => t - at[i]);
    expect(Math.min(...gaps)).toBe(60);
    expect(gaps.slice(-3)).toEqual([60, 60, 60]);
  });
});
