import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatLogArguments, logDebugError, logError, logInfo, logWarn, resetPageLogger, startPageLogger } from './logger';

let invoke: ReturnType<typeof vi.fn>;

beforeEach(() => {
  invoke = vi.fn(() => Promise.resolve(null));
  window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 1 };
  resetPageLogger();
  startPageLogger();
});

afterEach(() => {
  delete window.__SHELL_INTERNALS__;
  delete window.__debugLoggingEnabled;
  resetPageLogger();
});

const records = () => invoke.mock.calls.map(([, args]) => ({ level: args.level, message: args.message }));

describe('page logger', () => {
  it('writes only errors while debug logging is off', () => {
    logInfo('loaded', { n: 1 });
    logWarn('slow');
    logDebugError('minor');
    logError('loaded', { n: 1 });
    expect(invoke.mock.calls[0][0]).toBe('plugin:log|log');
    expect(records()).toEqual([{ level: 5, message: 'loaded {"n":1}' }]);
  });

  it('writes every level while debug logging is on', () => {
    window.__debugLoggingEnabled = true;
    logInfo('a');
    logWarn('b');
    logDebugError('c');
    expect(records()).toEqual([
      { level: 3, message: 'a' },
      { level: 4, message: 'b' },
      { level: 5, message: 'c' },
    ]);
  });

  it('drops records outside the desktop shell and survives a failing write', async () => {
    invoke.mockImplementation(() => Promise.reject('Command plugin:log|log not found'));
    expect(() => logError('x')).not.toThrow();
    await Promise.resolve();
    delete window.__SHELL_INTERNALS__;
    resetPageLogger();
    startPageLogger();
    logError('outside');
    expect(records()).toEqual([{ level: 5, message: 'x' }]);
  });
});

describe('formatting', () => {
  const cyclic: Record<string, unknown> = { name: 'loop' };
  cyclic.self = cyclic;

  it.each([
    ['texts unchanged, objects as JSON', ['a', 1, null, [2]], 'a 1 null [2]'],
    ['a cyclic object by its default text', ['x', cyclic], 'x [object Object]'],
    ['undefined by its default text', [undefined], 'undefined'],
    [
      'secret fields of a source object',
      [{ name: 'IPTV', username: 'bob', password: 'hunter2', apiKey: 'k-123', token: '' }],
      '{"name":"IPTV","username":"***","password":"***","apiKey":"***","token":""}',
    ],
    [
      'credentials inside links',
      ['GET http://bob:hunter2@host/x?password=hunter2&x=1 and http://h/live/bob/hunter2/1.ts'],
      'GET http://***@host/x?password=***&x=1 and http://h/live/***/***/1.ts',
    ],
    [
      'the user name and MAC address of a portal source',
      [{ type: 'stalker', mac: '00:1A:79:12:AB:cd', backup_macs: ['00:1A:79:00:00:01'], user: 'eve', login: 'eve' }],
      '{"type":"stalker","mac":"***","backup_macs":"***","user":"***","login":"***"}',
    ],
    [
      'user names and MAC addresses inside texts',
      ['GET http://h/get.php?username=bob&password=x&type=m3u portal mac=00-1A-79-12-AB-CD sent 00:1a:79:12:ab:cd at 12:34:56'],
      'GET http://h/get.php?username=***&password=***&type=m3u portal mac=*** sent *** at 12:34:56',
    ],
    [
      'the user folder of profile paths',
      ['opened /home/alice/.local/share/com.vantrel.player/zelmo.db', { path: '/home/bob/Videos/a.ts' }],
      'opened /home/***/.local/share/com.vantrel.player/zelmo.db {"path":"/home/***/Videos/a.ts"}',
    ],
  ])('writes %s', (_name, args, text) => {
    expect(formatLogArguments(args)).toBe(text);
  });
});
