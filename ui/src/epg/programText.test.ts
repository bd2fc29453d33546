// @vitest-environment node
import { deflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { decodeDescription, pickCurrentProgram, toTimeMs } from './programText';

describe('decodeDescription', () => {
  const compressed = (text: string) => `COMPRESSED:${deflateSync(Buffer.from(text, 'utf8')).toString('base64')}`;
  it.each<[string, string | null | undefined, string | null]>([
    ['an empty text', '', null],
    ['nothing', null, null],
    ['plain text', 'A quiz show.', 'A quiz show.'],
    ['a compressed text', compressed('Новости — the news'), 'Новости — the news'],
    ['a compressed text that does not inflate', 'COMPRESSED:bm90IHpsaWI=', 'COMPRESSED:bm90IHpsaWI='],
    ['a compressed text that is not base64', 'COMPRESSED:%%%', 'COMPRESSED:%%%'],
  ])('%s', async (_, input, expected) => {
    expect(await decodeDescription(input)).toBe(expected);
  });
});

describe('pickCurrentProgram', () => {
  const row = (start: string, end: string, id = start) => ({ id, start, end });
  const at = Date.parse('2024-03-01T10:30:00Z');
  it.each([
    ['the latest start of the rows on air', [row('2024-03-01T09:00:00Z', '2024-03-01T12:00:00Z'), row('2024-03-01T10:00:00Z', '2024-03-01T11:00:00Z')], '2024-03-01T10:00:00Z'],
    ['the first row on a tie', [row('2024-03-01T10:00:00Z', '2024-03-01T11:00:00Z', 'a'), row('2024-03-01T10:00:00Z', '2024-03-01T12:00:00Z', 'b')], 'a'],
    ['none when the only row ends now', [row('2024-03-01T10:00:00Z', '2024-03-01T10:30:00Z')], null],
    ['none for rows with invalid times', [row('soon', '2024-03-01T12:00:00Z')], null],
  ])('%s', (_, rows, id) => {
    expect(pickCurrentProgram(rows, at)?.id ?? null).toBe(id);
  });
});

describe('toTimeMs', () => {
  it.each<[unknown, number]>([
    ['2024-03-01T10:00:00.000Z', 1709287200000],
    [new Date(5), 5],
    [undefined, Number.NaN],
    ['not a date', Number.NaN],
  ])('%j', (value, expected) => {
    expect(toTimeMs(value as string)).toBe(expected);
  });
});
