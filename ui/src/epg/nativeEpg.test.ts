import { afterEach, describe, expect, it } from 'vitest';
import { ALL_CANDIDATES_FAILED, ALL_MULTI_CANDIDATES_FAILED, EPG_PROGRESS_EVENT, nativeEpg } from './nativeEpg';
import type { EpgProgressPayload } from './progress';
import { installFakeDesktop, removeFakeDesktop } from './testing/fakeDesktop';

afterEach(removeFakeDesktop);

const record = (inserted: number) => ({ source_id: 's1', total_programs: inserted, matched_programs: inserted, inserted_programs: inserted, unmatched_channels: 0, duration_ms: 1 });

describe('the candidate walk of streamParseEpg', () => {
  it('tries each candidate in order, passes on only its source’s progress, and answers the one that worked', async () => {
    const seen: EpgProgressPayload[] = [];
    const desktop = installFakeDesktop((_cmd, args) => {
      desktop.emit(EPG_PROGRESS_EVENT, { source_id: 's1', phase: 'downloading', url: args.epgUrl });
      desktop.emit(EPG_PROGRESS_EVENT, { source_id: 'other', phase: 'downloading' });
      if (args.epgUrl !== 'https://epg.test:8080/g.xml') throw `Stream parse EPG failed: HTTP 404 from ${String(args.epgUrl)}`;
      return record(7);
    });
    const result = await nativeEpg.streamParseEpg('s1', 'One', 'http://epg.test:8080/g.xml', [], (p) => seen.push(p), true, 2, false, '');
    expect(result).toMatchObject({ inserted_programs: 7, working_url: 'https://epg.test:8080/g.xml' });
    expect(desktop.calls.map((c) => c.args.epgUrl)).toEqual(['http://epg.test:8080/g.xml', 'https://epg.test:8080/g.xml']);
    expect(desktop.calls[0].args).toMatchObject({ sourceId: 's1', sourceName: 'One', advancedEpgMatching: true, timeshiftHours: 2, clearExisting: false, userAgent: null });
    expect(seen.map((p) => p.source_id)).toEqual(['s1', 's1']);
    expect(desktop.listening()).toBe(0);
  });

  it.each<[string, string, string[] | undefined, unknown]>([
    ['every candidate failed: the error of the address as given', 'http://epg.test/g.xml', undefined, 'refused http://epg.test/g.xml'],
    ['the given candidates are walked instead of the URL’s', 'http://epg.test/g.xml', ['http://a.test/1', 'http://a.test/2'], 'refused http://a.test/1'],
    ['no candidate at all', '  ', undefined, ALL_CANDIDATES_FAILED],
  ])('%s', async (_, url, candidates, error) => {
    const desktop = installFakeDesktop((_cmd, args) => {
      throw `refused ${String(args.epgUrl)}`;
    });
    await expect(nativeEpg.streamParseEpg('s1', 'One', url, [], () => undefined, false, 0, true, null, candidates)).rejects.toBe(error);
    expect(desktop.listening()).toBe(0);
  });
});

describe('the candidate walk of streamParseEpgMulti', () => {
  it('marks every result with the candidate that worked and sends the references with their defaults', async () => {
    const desktop = installFakeDesktop((_cmd, args) => {
      if (String(args.epgUrl).startsWith('http:')) throw 'refused';
      return [record(1), { ...record(2), source_id: 's2' }];
    });
    const results = await nativeEpg.streamParseEpgMulti('http://epg.test/g.xml', [{ sourceId: 's1', sourceName: 'One' }], 'UA', 'global_epg_l1');
    expect(results.map((r) => [r.source_id, r.working_url])).toEqual([
      ['s1', 'https://epg.test/g.xml'],
      ['s2', 'https://epg.test/g.xml'],
    ]);
    expect(desktop.calls[1].args).toEqual({
      epgUrl: 'https://epg.test/g.xml',
      sources: [{ sourceId: 's1', sourceName: 'One', advancedEpgMatching: false, timeshiftHours: 0, clearExisting: false }],
      userAgent: 'UA',
      feedRef: 'global_epg_l1',
      unservableFeeds: [],
    });
  });

  it.each([
    ['http://epg.test/g.xml', 'refused http://epg.test/g.xml'],
    ['', ALL_MULTI_CANDIDATES_FAILED],
  ])('for %j fails with %j', async (url, error) => {
    installFakeDesktop((_cmd, args) => {
      throw `refused ${String(args.epgUrl)}`;
    });
    await expect(nativeEpg.streamParseEpgMulti(url, [])).rejects.toBe(error);
  });
});

describe('createChannelMappings', () => {
  it('matches by the own EPG id, else by name, and leaves out channels with neither', () => {
    expect(
      nativeEpg.createChannelMappings([
        { stream_id: 'a', name: 'One', epg_channel_id: 'one.uk' },
        { stream_id: 'b', name: 'Two', epg_channel_id: null },
        { stream_id: 'c', name: '', epg_channel_id: '' },
      ]),
    ).toEqual([
      { epg_channel_id: 'one.uk', stream_id: 'a', channel_name: 'One' },
      { epg_channel_id: 'Two', stream_id: 'b', channel_name: 'Two' },
    ]);
  });
});
