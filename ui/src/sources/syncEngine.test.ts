// The sync's answers and the order of its desktop calls. The live sync itself
// (native commands) runs against the real desktop in e2e/sources_sync.test.mjs;
// here the desktop is a recorder that answers the bracket calls and refuses
// the rest, and the provider is the fake provider on 127.0.0.1.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { stalkerChannelRow, syncAllSources, syncSource } from './syncEngine';
import type { Source } from '../common/settings/source';
import { loopbackFetch } from './testing/loopbackFetch';

const PASSWORD = 'pa55/word';

function installDesktop(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  const calls: string[] = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push(cmd);
    return answer(cmd, args);
  });
  window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 0 };
  return calls;
}

describe('syncSource', () => {
  let provider: FakeProvider;
  beforeAll(async () => {
    provider = await startFakeProvider({ xtream: { alice: { password: PASSWORD } } });
  });
  afterAll(async () => {
    await provider?.stop();
  });
  afterEach(() => {
    delete window.__SHELL_INTERNALS__;
  });

  it.each<[string, Partial<Source>, string]>([
    ['Xtream without a password', { type: 'xtream', username: 'alice' }, 'Xtream source requires username and password'],
    ['a portal without a MAC', { type: 'stalker', url: 'http://127.0.0.1:9/c/' }, 'Stalker Portal requires a MAC address'],
    ['an unknown kind', { type: 'dvb' }, 'Unsupported source type: dvb'],
    [
      'a playlist imported before its path was kept',
      { type: 'm3u', url: 'imported:My list' },
      'This playlist was imported from a file before the app recorded where it was, and its channels are no longer cached. Import the file again under Settings → Sources.',
    ],
  ])('answers the failure of %s without throwing', async (_, fields, error) => {
    const calls = installDesktop(() => null);
    expect(await syncSource({ id: 's1', name: 'S', ...fields }, () => undefined, { fetch: loopbackFetch })).toEqual({ success: false, error });
    // The failure is recorded on the source.
    expect(calls).toEqual(['update_source_meta']);
  });

  it('answers refused credentials masked, after telling what it was doing', async () => {
    installDesktop(() => null);
    const statuses: string[] = [];
    const result = await syncSource(
      { id: 's1', name: 'S', type: 'xtream', url: provider.url, username: 'alice', password: 'wrong' },
      (text) => statuses.push(text),
      { fetch: loopbackFetch },
    );
    expect(result).toEqual({ success: false, error: 'Authentication failed' });
    expect(statuses).toEqual(['Initializing sync...', 'Connecting to Xtream server...']);
  });

  it('masks the credentials in a desktop failure', async () => {
    installDesktop((cmd) => {
      if (cmd === 'sync_xtream_source') throw `Network error: http://127.0.0.1:1/live/alice/${PASSWORD}/1.ts?password=${PASSWORD}`;
      return null;
    });
    const result = await syncSource(
      { id: 's1', type: 'xtream', url: provider.url, username: 'alice', password: PASSWORD },
      () => undefined,
      { fetch: loopbackFetch },
    );
    expect(result.success).toBe(false);
    expect(result.error).toBe('Network error: http://127.0.0.1:1/live/***/***/1.ts?password=***');
  });

  it('skips the channels of a VOD-only source', async () => {
    const calls = installDesktop(() => null);
    const statuses: string[] = [];
    expect(await syncSource({ id: 's1', type: 'xtream', vod_only: true }, (t) => statuses.push(t))).toEqual({ success: true });
    expect(statuses).toEqual(['Initializing sync...', 'VOD-only source: skipping channels and categories...']);
    expect(calls).toEqual([]);
  });
});

describe('syncAllSources', () => {
  afterEach(() => {
    delete window.__SHELL_INTERNALS__;
    delete window.storage;
  });

  it('brackets the batches with the bulk-load calls, in order, even when every source and the bracket calls fail', async () => {
    const calls = installDesktop((cmd) => {
      throw `${cmd} refused`;
    });
    const sources: Source[] = [
      { id: 'a', name: 'A', type: 'm3u', url: 'http://127.0.0.1:9/a.m3u' },
      { id: 'b', name: 'B', type: 'm3u', url: 'http://127.0.0.1:9/b.m3u', enabled: false },
      { id: 'c', name: 'C', type: 'm3u', url: 'http://127.0.0.1:9/c.m3u' },
    ];
    window.storage = { getSources: async () => ({ success: true, data: sources }) } as unknown as typeof window.storage;
    const statuses: string[] = [];
    const all = await syncAllSources((text) => statuses.push(text), { concurrency: 1 });
    expect(all.results.map((r) => [r.source.id, r.result])).toEqual([
      ['a', { success: false, error: 'sync_m3u_source refused' }],
      ['c', { success: false, error: 'sync_m3u_source refused' }],
    ]);
    expect(calls.filter((cmd) => cmd.startsWith('epg_') || cmd.startsWith('sync_'))).toEqual([
      'epg_bulk_load_start',
      'sync_m3u_source',
      'sync_m3u_source',
      'epg_timing_run_end',
      'epg_bulk_load_finish',
    ]);
    expect(statuses).toContain('Syncing batch 2/2: C');
  });

  it('answers an error when the sources cannot be read', async () => {
    installDesktop(() => null);
    expect(await syncAllSources()).toEqual({ results: [], error: 'Storage API not available' });
  });
});

describe('stalkerChannelRow', () => {
  it('stores a portal channel with its stored ids and its command as a portal link', () => {
    expect(
      stalkerChannelRow('p', { id: 12, name: ' News ', cmd: 'ffmpeg http://localhost/ch/12', tv_genre_id: '4', number: '7', logo: 'http://l/12.png', tv_archive: '1', tv_archive_duration: '72' }, 0),
    ).toMatchObject({
      stream_id: 'p_12',
      name: 'News',
      category_ids: ['p_4'],
      channel_num: 7,
      direct_url: 'stalker_ch:ffmpeg http://localhost/ch/12',
      tv_archive: 1,
      tv_archive_duration: 72,
    });
    expect(stalkerChannelRow('p', { id: 13, name: 'No link' }, 1)).toBeNull();
  });
});
