// Opening a portal category on the real schema, with the portal read replaced
// by a stand-in that stores rows the way a portal page does.
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { useToastStore } from '../common/toastStore';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useTestDatabase } from '../data/testing/testDatabase';
import { parseSyncRecord, planCategorySync, syncRecordKey } from './categorySync';
import { useStalkerCategorySync } from './useStalkerCategorySync';

const portal = vi.hoisted(() => ({
  sync: vi.fn<(sourceId: string, categoryId: string, kind: string, onProgress: (p: number, m: string) => void) => Promise<number>>(),
}));
vi.mock('../sources', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../sources')>()),
  syncStalkerCategory: portal.sync,
}));

const h = useTestDatabase();
const START = Date.UTC(2026, 0, 10, 12);

function storeMovies(categoryId: string, count: number, from = 0) {
  const insert = h.t.connection.raw.prepare('INSERT INTO vodMovies (stream_id, source_id, category_ids, name) VALUES (?, ?, ?, ?)');
  for (let i = from; i < from + count; i += 1) insert.run(`p_${categoryId}_${i}`, 'p', JSON.stringify([categoryId]), `Film ${i}`);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(START);
  localStorage.clear();
  useToastStore.setState({ toasts: [] });
  useSettingsStore.setState({ stalkerCategoryCacheMinutes: 5 });
  window.isPlaybackResolving = false;
  window.storage = {
    getSources: async () => ({
      success: true,
      data: [
        { id: 'p', type: 'stalker', url: 'http://127.0.0.1:1', mac: '00:1A:79:00:00:01' },
        { id: 'x', type: 'xtream' },
      ],
    }),
  } as unknown as Window['storage'];
  h.t.connection.raw.exec(`INSERT INTO vodCategories (category_id, source_id, name, type) VALUES
    ('p_1', 'p', 'Action', 'movie'), ('p_2', 'p', 'Drama', 'movie'), ('x_1', 'x', 'Films', 'movie')`);
  portal.sync.mockReset();
  portal.sync.mockImplementation(async (_source, categoryId, _kind, onProgress) => {
    onProgress(50, '1/2');
    storeMovies(categoryId, 2, 1000 + portal.sync.mock.calls.length * 10);
    onProgress(100, '2/2');
    return 2;
  });
});
afterEach(() => {
  vi.useRealTimers();
  delete window.storage;
});

/** Opens a category and waits until the hook is done with it. */
async function open(categoryId: string | null, name = 'Action') {
  const hook = renderHook(() => useStalkerCategorySync('movies', categoryId, name));
  await waitFor(() => expect(hook.result.current.completed).toBe(true));
  hook.unmount();
  return hook.result.current;
}

describe('the stored record of a category read', () => {
  it.each([
    ['a version-2 record', '{"v":2,"ts":1000}', { ts: 1000, legacy: false }],
    ['a healed legacy record', '{"v":2,"ts":1000,"legacy":true,"heal":2000}', { ts: 1000, legacy: true, heal: 2000 }],
    ['a record without a version', '{"ts":1000}', { ts: 1000, legacy: true }],
    ['a bare time', '1000', { ts: 1000, legacy: true }],
    ['a bare zero', '0', null],
    ['broken JSON', '{"v":2,', null],
    ['a record without a time', '{"v":2}', null],
    ['a list', '[1000]', null],
    ['nothing', null, null],
  ])('%s', (_name, text, expected) => {
    expect(parseSyncRecord(text)).toEqual(expected);
  });

  it('an unreadable record never counts as fresh', () => {
    const record = parseSyncRecord('not json');
    expect(planCategorySync({ record, rowCount: 40, cacheMinutes: 5, now: START }).sync).toBe(true);
  });
});

describe('useStalkerCategorySync', () => {
  it.each([
    [0, 1, 2],
    [5, 1, 1],
    [5, 6, 2],
  ])('with a cache of %i min, opening again after %i min reads the portal %i times in all', async (minutes, later, reads) => {
    useSettingsStore.setState({ stalkerCategoryCacheMinutes: minutes });
    const first = await open('p_1');
    expect(first).toMatchObject({ completed: true, syncing: false, hasCache: false, progress: 100, reads: 1 });
    vi.setSystemTime(START + later * 60_000);
    await open('p_1');
    expect(portal.sync).toHaveBeenCalledTimes(reads);
    expect(portal.sync.mock.calls[0].slice(0, 3)).toEqual(['p', 'p_1', 'movies']);
    expect(JSON.parse(localStorage.getItem(syncRecordKey('movies', 'p_1')) as string)).toMatchObject({ v: 2 });
  });

  it.each([
    [9, 1],
    [15, 0],
  ])('a fresh legacy record over %i stored rows reads the category %i times over two openings', async (rows, reads) => {
    storeMovies('p_1', rows);
    localStorage.setItem(syncRecordKey('movies', 'p_1'), String(START - 1000));
    await open('p_1');
    vi.setSystemTime(START + 1000);
    await open('p_1');
    expect(portal.sync).toHaveBeenCalledTimes(reads);
  });

  it('a category of another kind of source is never read', async () => {
    expect(await open('x_1', 'Films')).toMatchObject({ completed: true, syncing: false });
    expect(portal.sync).not.toHaveBeenCalled();
  });

  it('waits while a stream is being resolved, and is done at once', async () => {
    window.isPlaybackResolving = true;
    expect(await open('p_1')).toMatchObject({ completed: true, syncing: false, reads: 0 });
    expect(portal.sync).not.toHaveBeenCalled();
  });

  it('a failed read says which category failed and keeps the stored rows', async () => {
    storeMovies('p_1', 20);
    portal.sync.mockRejectedValue(new Error('The provider answered HTTP 500'));
    const state = await open('p_1');
    expect(state).toMatchObject({ syncing: false, message: 'Sync failed', hasCache: true });
    expect(useToastStore.getState().toasts.map((t) => [t.message, t.type])).toEqual([
      ['Action: The provider answered HTTP 500', 'error'],
    ]);
    const rows = h.t.connection.raw.prepare('SELECT COUNT(*) AS n FROM vodMovies').get() as { n: number };
    expect(rows.n).toBe(20);
    expect(localStorage.getItem(syncRecordKey('movies', 'p_1'))).toBeNull();
  });

  it('a read finishing after the user moved on does not finish the category now shown', async () => {
    let finishFirst = () => {};
    portal.sync.mockImplementationOnce(
      (_source, categoryId) =>
        new Promise((resolve) => {
          finishFirst = () => {
            storeMovies(categoryId, 3);
            resolve(3);
          };
        }),
    );
    portal.sync.mockImplementationOnce(() => new Promise(() => undefined));
    const hook = renderHook(({ id }) => useStalkerCategorySync('movies', id, 'Action'), { initialProps: { id: 'p_1' } });
    await waitFor(() => expect(hook.result.current.syncing).toBe(true));
    hook.rerender({ id: 'p_2' });
    await waitFor(() => expect(portal.sync).toHaveBeenCalledTimes(2));
    await act(async () => finishFirst());
    expect(hook.result.current).toMatchObject({ syncing: true, completed: false, reads: 0 });
    // The finished read is still remembered for its own category.
    expect(localStorage.getItem(syncRecordKey('movies', 'p_1'))).not.toBeNull();
    hook.unmount();
  });
});
