// Adding badge sets from a download or a pasted text, against a fake on 127.0.0.1.
import { describe, expect, it } from 'vitest';
import { useFakeAddons } from './__fixtures__/fakeAddons';
import { importBadgeSource } from './badgeImport';
import { BadgeSetError, withDefaultBadgeSource } from './badges';

const fake = useFakeAddons();

const SET = { filters: [{ name: 'A', pattern: 'a' }, { name: 'B', pattern: 'b' }], groups: [{ id: 'g', name: 'G' }] };
const named = (count: number) => `Pasted ${count}`;

async function failure(work: Promise<unknown>): Promise<string> {
  try {
    await work;
  } catch (error) {
    return error instanceof BadgeSetError ? error.key : (error as Error).message;
  }
  return 'imported';
}

describe('badge set import', () => {
  it('downloads a set, names it after the file and appends it active', async () => {
    fake.answers.set('cinema/badges/my%20set.json', SET);
    const list = await importBadgeSource(withDefaultBadgeSource([]), `  ${fake.url('cinema')}/badges/my%20set.json `, '', named);
    expect(list.map((s) => [s.name, s.isActive, s.payload.filters.length])).toEqual([
      ['Default', true, 24],
      ['my set.json', true, 2],
    ]);
  });

  it('prefers the pasted text and numbers pasted sets', async () => {
    const first = await importBadgeSource([], 'https://ignored.test/x.json', JSON.stringify(SET), named, 111);
    const second = await importBadgeSource(first, '', JSON.stringify(SET), named, 222);
    expect(second.map((s) => [s.url, s.name])).toEqual([
      ['pasted_111', 'Pasted 1'],
      ['pasted_222', 'Pasted 2'],
    ]);
    expect(fake.received).toHaveLength(0);
  });

  it.each([
    ['', '', 'settings:strem.errBadgeInput'],
    ['ftp://host/set.json', '', 'settings:strem.errBadgeUrl'],
    ['file:///etc/passwd', '', 'settings:strem.errBadgeUrl'],
    ['', '{"filters": 3}', 'settings:strem.missingBadgeFilters'],
  ])('refuses %j / %j with %s', async (url, pasted, key) => {
    expect(await failure(importBadgeSource([], url, pasted, named))).toBe(key);
  });

  it('reports a refused download and a file over 1 MiB, keeping nothing', async () => {
    expect(await failure(importBadgeSource([], `${fake.url('cinema')}/badges/missing.json`, '', named))).toBe('HTTP 404');
    fake.answers.set('cinema/badges/big.json', { ...SET, padding: 'x'.repeat(1024 * 1024) });
    expect(await failure(importBadgeSource([], `${fake.url('cinema')}/badges/big.json`, '', named))).toBe('settings:strem.errBadgeTooLarge');
  });
});
