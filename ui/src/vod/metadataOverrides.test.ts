// The user's corrections of a title on the real schema, how they lie over a
// library row, and the rating posters (the fake rating-poster service on
// 127.0.0.1 answers whether a key is valid).
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeMetadata, type FakeMetadata } from '../../e2e/fake_metadata.mjs';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installLoopbackHttpPlugin } from '../sources/testing/loopbackHttpPlugin';
import { applyVodOverride, overrideKey, useVodMetadataOverrideStore, type VodMetadataOverride } from './metadataOverrides';
import { rpdbBackdropsAllowed, rpdbBackdropUrl, rpdbPosterUrl, rpdbTier, validateRpdbKey } from './ratingPosters';
import { shownVodItem, useRatedBackdrop } from './shownItem';
import { renderHook } from '@testing-library/react';
import { useSettingsStore } from '../common/settings/useSettingsStore';

const store = () => useVodMetadataOverrideStore.getState();
const ROW = { stream_id: 's_1', name: 'EN - Dune HD', title: null, year: '2020', stream_icon: 'http://provider/p.jpg', plot: 'Provider plot', tmdb_id: null };

describe('corrections of a title', () => {
  useTestDatabase();
  beforeEach(() => useVodMetadataOverrideStore.setState({ overrides: {}, hydrated: false }));

  it('keeps the provider poster under a title-only correction, and an empty title later clears the title alone', async () => {
    await store().setOverride('s_1', 'movie', { title: 'Dune', poster: 'https://img.example/dune.jpg', plot: 'Mine' });
    await store().setOverride('s_2', 'movie', { title: 'Only a title' });
    const titleOnly = store().overrides[overrideKey('s_2', 'movie')];
    expect(applyVodOverride({ ...ROW, stream_id: 's_2' }, titleOnly)).toMatchObject({ name: 'Only a title', title: 'Only a title', stream_icon: ROW.stream_icon, plot: 'Provider plot', year: '2020' });

    // The edit dialog hands every field; a field not handed keeps what is stored.
    await store().setOverride('s_1', 'movie', { title: '   ' });
    const [stored] = await db.query<VodMetadataOverride>('SELECT * FROM vod_metadata_overrides WHERE override_key = $1', ['movie:s_1']);
    expect(stored).toMatchObject({ media_id: 's_1', media_type: 'movie', title: null, poster: 'https://img.example/dune.jpg', plot: 'Mine', tmdb_id: null });
    expect(applyVodOverride(ROW, stored)).toMatchObject({ name: ROW.name, stream_icon: 'https://img.example/dune.jpg', plot: 'Mine' });

    // Read back from the table by a fresh store.
    useVodMetadataOverrideStore.setState({ overrides: {}, hydrated: false });
    await store().hydrate();
    expect(store().hydrated).toBe(true);
    expect(Object.keys(store().overrides).sort()).toEqual(['movie:s_1', 'movie:s_2']);

    await store().clearOverride('s_1', 'movie');
    expect(store().overrides['movie:s_1']).toBeUndefined();
    expect(await db.vodMetadataOverrides.count()).toBe(1);
  });

  it.each([
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['data:image/png;base64,AAAA', null],
    ['not a url', null],
    [' http://img.example/a.jpg ', 'http://img.example/a.jpg'],
    ['https://img.example/b.jpg', 'https://img.example/b.jpg'],
  ])('takes the poster %j as %j', async (poster, kept) => {
    const row = await store().setOverride('s_9', 'movie', { poster });
    expect(row.poster).toBe(kept);
  });

  it('stores a metadata id only as a positive whole number', async () => {
    expect((await store().setOverride('s_3', 'series', { tmdb_id: 1399 })).tmdb_id).toBe(1399);
    expect((await store().setOverride('s_3', 'series', { tmdb_id: 0 })).tmdb_id).toBeNull();
    expect(applyVodOverride({ series_id: 's_3', name: 'X', cover: 'http://c' }, undefined)).toEqual({ series_id: 's_3', name: 'X', cover: 'http://c' });
  });
});

describe('rating posters', () => {
  let service: FakeMetadata;
  let plugin: ReturnType<typeof installLoopbackHttpPlugin>;
  beforeAll(async () => {
    service = await startFakeMetadata({ rpdbKeys: ['t1-good', 't2-good'] });
  });
  afterAll(() => service?.stop());
  beforeEach(() => {
    plugin = installLoopbackHttpPlugin();
    window.__SHELL_INTERNALS__!.metadata = { testEndpoints: { rpdb: service.rpdbUrl } } as never;
  });
  afterEach(() => plugin.uninstall());

  it.each([
    ['t1-abc', 1, false],
    ['t2-abc', 2, true],
    ['t3-abc', 3, true],
    ['t1', undefined, false],
    ['abc-def', undefined, false],
  ])('the key %j has tier %j and gives posters, backdrops %j', (key, tier, backdrops) => {
    expect(rpdbTier(key)).toBe(tier);
    expect(rpdbBackdropsAllowed(key)).toBe(backdrops);
    expect(rpdbPosterUrl(key, 42, 'movie')).toBe(`${service.rpdbUrl}/${key}/tmdb/poster-default/movie-42.jpg`);
    expect(rpdbBackdropUrl(key, 42, 'series')).toBe(backdrops ? `${service.rpdbUrl}/${key}/tmdb/backdrop-default/series-42.jpg` : undefined);
  });

  it('asks the service whether a key is valid; a service that cannot be reached says not valid', async () => {
    expect(await validateRpdbKey('t2-good')).toBe(true);
    expect(await validateRpdbKey('t2-bad')).toBe(false);
    window.__SHELL_INTERNALS__!.metadata = { testEndpoints: { rpdb: 'http://127.0.0.1:9' } } as never;
    expect(await validateRpdbKey('t2-good')).toBe(false);
  });

  it.each([
    ['t2-good', true, 42, `/t2-good/tmdb/backdrop-default/series-42.jpg`],
    ['t2-good', false, 42, undefined],
    ['t1-good', true, 42, undefined],
    ['t2-good', true, null, undefined],
    ['', true, 42, undefined],
  ])('with the key %j and backdrops wanted %j, a title of id %j gets the rated backdrop %j', (key, wanted, id, path) => {
    useSettingsStore.setState({ posterDbApiKey: key, rpdbBackdropsEnabled: wanted });
    const { result } = renderHook(() => useRatedBackdrop({ series_id: 'v', tmdb_id: id }, 'series'));
    expect(result.current).toBe(path === undefined ? undefined : `${service.rpdbUrl}${path}`);
    useSettingsStore.setState({ posterDbApiKey: '', rpdbBackdropsEnabled: false });
  });

  it('puts the rated poster first on a matched title, after the poster the user chose, and the provider poster after it', () => {
    const matched = { ...ROW, tmdb_id: 438631 };
    expect(shownVodItem(matched, 'movie', undefined, 't1-good').posters).toEqual([`${service.rpdbUrl}/t1-good/tmdb/poster-default/movie-438631.jpg`, ROW.stream_icon]);
    expect(shownVodItem(ROW, 'movie', undefined, 't1-good').posters).toEqual([ROW.stream_icon]);
    expect(shownVodItem(matched, 'movie', undefined, undefined).posters).toEqual([ROW.stream_icon]);
    const chosen = { override_key: 'movie:s_1', media_id: 's_1', media_type: 'movie', title: null, year: null, poster: 'https://img.example/own.jpg', plot: null, tmdb_id: null, updated_at: 1 } as const;
    expect(shownVodItem(matched, 'movie', chosen, 't1-good').posters).toEqual(['https://img.example/own.jpg']);
  });
});
