import { afterEach, describe, expect, it } from 'vitest';
import { logUrl, syncLog } from './syncLog';

afterEach(() => {
  delete window.__debugLoggingEnabled;
  delete window.debug;
});

describe('logUrl', () => {
  // Cut first, the user info would lose its "@" and the password its name, and both would show.
  it.each([
    ['http://carol:longsecretpassword@guide.example.test/xmltv.php', 30, 'http://***@guide.example.test/'],
    ['http://guide.test/xmltv.php?username=carol&password=hunter22hunter22', 60, 'http://guide.test/xmltv.php?username=***&password=***'],
    ['http://guide.test/live/carol/hunter22/1.ts', undefined, 'http://guide.test/live/***/***/1.ts'],
  ])('masks %s before cutting it to %s characters', (url, limit, expected) => {
    expect(logUrl(url, limit)).toBe(expected);
  });
});

describe('syncLog', () => {
  it('writes "[area] text" with URLs masked only while debug logging is on, and survives a failing writer', () => {
    const lines: string[] = [];
    window.debug = { logFromRenderer: (line: string) => void lines.push(line) } as unknown as typeof window.debug;
    syncLog('quiet');
    window.__debugLoggingEnabled = true;
    syncLog('Streaming XMLTV from http://tv.test/xmltv.php?username=al&password=pw', 'epg');
    syncLog('a sync step');
    window.debug = { logFromRenderer: () => { throw new Error('gone'); } } as unknown as typeof window.debug;
    expect(() => syncLog('still fine')).not.toThrow();
    expect(lines).toEqual(['[epg] Streaming XMLTV from http://tv.test/xmltv.php?username=***&password=***', '[sync] a sync step']);
  });
});
