// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { customCacheMiB, estimateRewindMinutes, namesOption, typedWholeNumber, usableCacheBytes } from './playbackRules';

describe('typed numbers', () => {
  it.each([
    ['2', 3],
    ['7', 7],
    ['abc', 10],
    ['', 10],
    ['0', 10],
    ['12abc', 12],
    ['  45', 45],
    ['-5', 3],
    ['+20', 20],
    ['99', 60],
    ['4.9', 4],
  ])('the stall timeout %j reads as %d', (text, value) => {
    expect(typedWholeNumber(text, 10, 3, 60)).toBe(value);
  });

  it('max retries fall back to 20 and stay within 1..100', () => {
    expect(typedWholeNumber('0', 20, 1, 100)).toBe(20);
    expect(typedWholeNumber('150', 20, 1, 100)).toBe(100);
  });
});

describe('the custom cache size', () => {
  it.each([
    ['16', 16],
    ['16384', 16384],
    [' 300 ', 300],
    ['15', null],
    ['16385', null],
    ['20.5', null],
    ['1e3', null],
    ['-20', null],
    ['', null],
  ])('%j gives %s MiB', (text, mib) => {
    expect(customCacheMiB(text)).toBe(mib);
  });

  it('a stored size below 16 MiB is the 256 MiB default', () => {
    expect(usableCacheBytes(0)).toBe(268435456);
    expect(usableCacheBytes(16 * 1048576 - 1)).toBe(268435456);
    expect(usableCacheBytes('big')).toBe(268435456);
    expect(usableCacheBytes(16 * 1048576)).toBe(16 * 1048576);
  });
});

describe('the rewind estimate', () => {
  it('256 MiB hold about 9, 4 and 2 minutes of SD, HD and 4K', () => {
    expect([4, 8, 20].map((mbps) => estimateRewindMinutes(268435456, mbps))).toEqual([9, 4, 2]);
    expect(estimateRewindMinutes(4294967296, 8)).toBe(72);
  });
});

describe('parameters that manage a switch', () => {
  it.each([
    ['--hwdec=auto', 'hwdec', true],
    ['--cache=yes\n-HWDEC vaapi', 'hwdec', true],
    ['--hwdec-codecs=all', 'hwdec', false],
    ['hwdec=auto', 'hwdec', false],
    ['--tone-mapping=bt.2390', 'tone-mapping', true],
    ['--tone-mapping-mode=auto', 'tone-mapping', false],
  ] as const)('%j names %s: %s', (text, option, named) => {
    expect(namesOption(text, option)).toBe(named);
  });
});
