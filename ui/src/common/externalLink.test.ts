// Only web addresses leave for the browser: every other scheme a feed or a
// service may put in a link is dropped before the desktop hears of it.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { isWebLink, openWebLink } from './externalLink';

const calls: [string, unknown][] = [];
beforeEach(() => {
  calls.length = 0;
  Object.defineProperty(window, '__SHELL_INTERNALS__', {
    value: { invoke: async (command: string, args: unknown) => void calls.push([command, args]) },
    configurable: true,
  });
});
afterEach(() => Reflect.deleteProperty(window, '__SHELL_INTERNALS__'));

describe('openWebLink', () => {
  it.each([
    ['https://news.test/story', true],
    ['http://news.test/story?a=1#b', true],
    ['HTTPS://NEWS.TEST/', true],
    ['javascript:alert(1)', false],
    ['JavaScript:alert(1)', false],
    [' javascript:alert(1)', false],
    ['java\tscript:alert(1)', false],
    ['data:text/html,<b>x</b>', false],
    ['file:///etc/passwd', false],
    ['vbscript:msgbox', false],
    ['zelmo://settings', false],
    ['//news.test/story', false],
    ['/story', false],
    ['', false],
    [undefined, false],
  ])('%j is handed over: %s', async (href, handed) => {
    expect(isWebLink(href)).toBe(handed);
    expect(openWebLink(href)).toBe(handed);
    await Promise.resolve();
    expect(calls).toEqual(handed ? [['open_external_url', { url: href }]] : []);
  });
});
