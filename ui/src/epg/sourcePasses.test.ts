import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import type { Source } from '../common/settings/source';
import {
  MAX_CONCURRENT_ALIGNMENTS,
  enqueueAlignment,
  loadSourceChannels,
  pendingAlignments,
  planEpgPasses,
  setQueuedAlignment,
  syncAdditionalEpgUrls,
  syncM3uEpg,
  syncXtreamEpg,
  waitForAlignmentQueue,
} from './sourcePasses';
import type { ChannelMapping } from './nativeEpg';
import { installFakeDesktop, removeFakeDesktop } from './testing/fakeDesktop';

const database = useTestDatabase();
const raw = () => database.t.connection.raw;
const future = new Date(Date.now() + 3_600_000).toISOString();
const past = new Date(Date.now() - 3_600_000).toISOString();

function addChannel(streamId: string, sourceId: string, epgId: string | null, name = streamId) {
  raw().prepare('INSERT INTO channels (stream_id, source_id, name, epg_channel_id) VALUES (?, ?, ?, ?)').run(streamId, sourceId, name, epgId);
}
function addProgram(streamId: string, sourceId: string, end: string) {
  raw()
    .prepare('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)')
    .run(`${streamId}_${end}`, streamId, 'Show', past, end, sourceId);
}

let saved: Source[] = [];
const STORED_ADDITIONAL = ['http://one.test/x.xml', '', 'http://two.test/x.xml', 'http://three.test/x.xml'];
beforeEach(() => {
  saved = [];
  window.storage = {
    getSources: async () => ({ success: true, data: [{ id: 's1', name: 'One', additional_epg_urls: STORED_ADDITIONAL }, { id: 's2' }] }),
    saveSource: async (source: Source) => {
      saved.push(source);
      return { success: true };
    },
  } as unknown as typeof window.storage;
});
afterEach(() => {
  removeFakeDesktop();
  delete window.storage;
});

describe('planEpgPasses', () => {
  const xtream: Source = { id: 's', type: 'xtream', username: 'al', password: 'pw' };
  it.each<[string, Source, string | null, ReturnType<typeof planEpgPasses>]>([
    ['an Xtream account: its own XMLTV by default', xtream, 'http://tv.test/xmltv.php', { ownFeed: { kind: 'xtream', url: 'http://tv.test/xmltv.php' }, additional: false }],
    ['an Xtream account without a password: no own feed', { ...xtream, password: '' }, null, { ownFeed: null, additional: false }],
    ['an Xtream account with automatic EPG off: its manual URL', { ...xtream, auto_load_epg: false, epg_url: 'http://m.test/e.xml' }, null, { ownFeed: { kind: 'manual', url: 'http://m.test/e.xml' }, additional: false }],
    ['a portal with automatic EPG on', { id: 's', type: 'stalker', mac: '00:1A:79:00:00:01', auto_load_epg: true }, null, { ownFeed: { kind: 'stalker' }, additional: false }],
    ['a playlist: no automatic EPG by default', { id: 's', type: 'm3u' }, 'http://p.test/x.xml', { ownFeed: null, additional: false }],
    ['a playlist with automatic EPG: the header’s XMLTV link', { id: 's', type: 'm3u', auto_load_epg: true }, 'http://p.test/x.xml', { ownFeed: { kind: 'xmltv', url: 'http://p.test/x.xml' }, additional: false }],
    [
      'a playlist with a manual URL pasted twice and additional URLs',
      { id: 's', type: 'm3u', epg_url: 'http://m.test/e.xmlhttp://m.test/e.xml', additional_epg_urls: ['', 'http://x.test/a.xml'] },
      null,
      { ownFeed: { kind: 'manual', url: 'http://m.test/e.xml' }, additional: true },
    ],
    ['only blank additional URLs', { id: 's', type: 'm3u', additional_epg_urls: ['  '] }, null, { ownFeed: null, additional: false }],
    ['a VOD-only source: nothing', { ...xtream, vod_only: true, auto_load_epg: true, epg_url: 'http://m.test/e.xml', additional_epg_urls: ['http://x.test/a.xml'] }, 'http://tv.test/xmltv.php', { ownFeed: null, additional: false }],
  ])('%s', (_, source, found, plan) => {
    expect(planEpgPasses(source, found)).toEqual(plan);
  });
});

describe('syncAdditionalEpgUrls', () => {
  // Each feed knows some EPG ids and answers only on its given form; a parse
  // stores a programme ending in the future for every mapped channel it knows.
  function feeds(known: Record<string, string[]>) {
    return installFakeDesktop((cmd, args) => {
      if (cmd !== 'stream_parse_epg') return null;
      const ids = known[String(args.epgUrl)];
      if (ids === undefined) throw `Stream parse EPG failed: no feed at ${String(args.epgUrl)}`;
      const hit = (args.channelMappings as ChannelMapping[]).filter((m) => ids.includes(m.epg_channel_id));
      for (const m of hit) addProgram(m.stream_id, String(args.sourceId), future);
      return { source_id: args.sourceId, total_programs: hit.length, matched_programs: hit.length, inserted_programs: hit.length, unmatched_channels: 0, duration_ms: 1 };
    });
  }

  it('fills only the channels still without a future programme, stores the working form, and stops once all are filled', async () => {
    addChannel('a', 's1', 'a.uk');
    addChannel('b', 's1', 'b.uk');
    addChannel('c', 's1', null, 'Channel C');
    addChannel('d', 's1', 'd.uk');
    addChannel('e', 's1', 'e.uk');
    addChannel('f', 's1', 'f.uk');
    addProgram('e', 's1', future);
    addProgram('f', 's1', past);
    raw().prepare("INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES ('d', 's2')").run();
    const desktop = feeds({
      'https://one.test/x.xml': ['a.uk', 'f.uk'],
      'http://two.test/x.xml': ['b.uk', 'Channel C', 'a.uk'],
      'http://three.test/x.xml': ['b.uk'],
    });
    // As handed to the passes: with the global user agent, which is not the source's own.
    const source: Source = { id: 's1', name: 'One', additional_epg_urls: STORED_ADDITIONAL, user_agent: 'Global UA' };
    const statuses: string[] = [];
    const total = await syncAdditionalEpgUrls(source, await loadSourceChannels('s1'), (text) => statuses.push(text));
    expect(total).toBe(4);
    const parses = desktop.calls.filter((c) => c.cmd === 'stream_parse_epg');
    expect(parses.map((c) => [c.args.epgUrl, (c.args.channelMappings as ChannelMapping[]).map((m) => m.stream_id).sort(), c.args.clearExisting])).toEqual([
      ['http://one.test/x.xml', ['a', 'b', 'c', 'f'], false],
      ['https://one.test/x.xml', ['a', 'b', 'c', 'f'], false],
      ['http://two.test/x.xml', ['b', 'c'], false],
    ]);
    expect(saved).toEqual([{ id: 's1', name: 'One', additional_epg_urls: ['https://one.test/x.xml', '', 'http://two.test/x.xml', 'http://three.test/x.xml'] }]);
    expect(statuses.filter((s) => !s.startsWith('['))).toEqual(['Updating additional EPG sources... (1/4)', 'Updating additional EPG sources... (3/4)']);
  });

  it('goes on with the next URL after one fails, and answers 0 when nothing needs EPG', async () => {
    addChannel('a', 's1', 'a.uk');
    const desktop = feeds({ 'http://two.test/x.xml': ['a.uk'] });
    const source: Source = { id: 's1', additional_epg_urls: ['http://gone.test/x.xml', 'http://two.test/x.xml'] };
    expect(await syncAdditionalEpgUrls(source, await loadSourceChannels('s1'))).toBe(1);
    expect(await syncAdditionalEpgUrls(source, await loadSourceChannels('s1'))).toBe(0);
    expect(desktop.calls.filter((c) => c.cmd === 'stream_parse_epg').map((c) => c.args.epgUrl)).toEqual([
      'http://gone.test/x.xml',
      'https://gone.test/x.xml',
      'http://two.test/x.xml',
    ]);
  });
});

describe('an XMLTV file on this computer in place of an address', () => {
  it('is read by the local-file parse, clearing for the own feed and not for an additional one; a refusal keeps the guide', async () => {
    addChannel('a', 's1', 'a.uk');
    addChannel('b', 's1', 'b.uk');
    const desktop = installFakeDesktop((cmd, args) => {
      if (cmd !== 'parse_epg_file') return null;
      if (String(args.filePath).includes('old')) throw 'Parse EPG file failed: forbidden path: /home/u/old.xml';
      const first = (args.channelMappings as ChannelMapping[])[0];
      addProgram(first.stream_id, 's1', future);
      return { source_id: 's1', total_programs: 1, matched_programs: 1, inserted_programs: 1, unmatched_channels: 0, duration_ms: 1 };
    });
    const source: Source = { id: 's1', name: 'One', additional_epg_urls: ['/home/u/old.xml', '/home/u/extra.xml.gz'] };
    expect(await syncM3uEpg(source, '/home/u/guide.xml', await loadSourceChannels('s1'))).toBe(1);
    expect(await syncAdditionalEpgUrls(source, await loadSourceChannels('s1'))).toBe(1);
    expect(desktop.calls.map((c) => [c.cmd, c.args.filePath, c.args.clearExisting])).toEqual([
      ['parse_epg_file', '/home/u/guide.xml', true],
      ['parse_epg_file', '/home/u/old.xml', false],
      ['parse_epg_file', '/home/u/extra.xml.gz', false],
    ]);
    expect(saved).toEqual([]);
  });
});

describe('syncXtreamEpg', () => {
  const source: Source = { id: 's1', name: 'One', type: 'xtream', url: 'http://tv.test:8080', username: 'al', password: 'p/w', epg_timeshift_hours: 1.5 };

  it('walks the account’s candidates, stores the working one, and sends the channels with their feed-pin exclusions', async () => {
    addChannel('a', 's1', 'a.uk');
    addChannel('b', 's1', null, 'Bee');
    addChannel('c', 's1', 'c.uk');
    raw().prepare("INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES ('c', 's2')").run();
    const desktop = installFakeDesktop((cmd, args) => {
      if (cmd !== 'stream_parse_epg') return null;
      if (!String(args.epgUrl).startsWith('https://tv.test/')) throw 'HTTP 404';
      return { source_id: 's1', total_programs: 3, matched_programs: 3, inserted_programs: 3, unmatched_channels: 0, duration_ms: 1 };
    });
    expect(await syncXtreamEpg(source, await loadSourceChannels('s1'))).toBe(3);
    const parses = desktop.calls.filter((c) => c.cmd === 'stream_parse_epg');
    expect(parses.map((c) => c.args.epgUrl)).toEqual([
      'http://tv.test:8080/xmltv.php?username=al&password=p%2Fw',
      'https://tv.test:8080/xmltv.php?username=al&password=p%2Fw',
      'http://tv.test/xmltv.php?username=al&password=p%2Fw',
      'https://tv.test/xmltv.php?username=al&password=p%2Fw',
    ]);
    expect(parses[0].args).toMatchObject({ timeshiftHours: 1.5, clearExisting: true });
    expect(parses[0].args.channelMappings).toEqual([
      { epg_channel_id: 'a.uk', stream_id: 'a', channel_name: 'a' },
      { epg_channel_id: 'Bee', stream_id: 'b', channel_name: 'Bee' },
    ]);
    expect(saved.map((s) => s.epg_url)).toEqual(['https://tv.test/xmltv.php?username=al&password=p%2Fw']);
  });

  it('answers 0 and keeps the guide when every candidate fails', async () => {
    installFakeDesktop((cmd) => {
      if (cmd === 'stream_parse_epg') throw 'HTTP 500';
      return null;
    });
    expect(await syncXtreamEpg(source, [])).toBe(0);
    expect(saved).toEqual([]);
  });
});

describe('the alignment queue', () => {
  it(`runs at most ${MAX_CONCURRENT_ALIGNMENTS} alignments at once, in order, and releases every waiter when idle`, async () => {
    const started: string[] = [];
    const finish = new Map<string, () => void>();
    let running = 0;
    let most = 0;
    const previous = setQueuedAlignment(
      (id) =>
        new Promise<void>((resolve, reject) => {
          started.push(id);
          running += 1;
          most = Math.max(most, running);
          finish.set(id, () => {
            running -= 1;
            if (id === 'b') reject(new Error('locked'));
            else resolve();
          });
        }),
    );
    try {
      await expect(waitForAlignmentQueue()).resolves.toBeUndefined();
      for (const id of ['a', 'b', 'c', 'd']) enqueueAlignment(id);
      const idle = vi.fn();
      void waitForAlignmentQueue().then(idle);
      void waitForAlignmentQueue().then(idle);
      await Promise.resolve();
      expect(started).toEqual(['a', 'b']);
      finish.get('b')!();
      await vi.waitFor(() => expect(started).toEqual(['a', 'b', 'c']));
      finish.get('a')!();
      finish.get('c')!();
      await vi.waitFor(() => expect(started).toEqual(['a', 'b', 'c', 'd']));
      expect(idle).not.toHaveBeenCalled();
      finish.get('d')!();
      await vi.waitFor(() => expect(idle).toHaveBeenCalledTimes(2));
      expect(most).toBe(MAX_CONCURRENT_ALIGNMENTS);
      expect(pendingAlignments()).toBe(0);
    } finally {
      setQueuedAlignment(previous);
    }
  });
});
