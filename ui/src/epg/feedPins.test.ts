import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { globalEpgSourceId } from './globalLinks';
import { isGlobalEpgSourceId, isServableEpgPin, loadServableFeedPins, mappingsForFeed, matchNameForChannel, splitServablePins } from './feedPins';

const database = useTestDatabase();
const lines: string[] = [];

beforeEach(() => {
  lines.length = 0;
  window.__debugLoggingEnabled = true;
  window.debug = { logFromRenderer: (line: string) => void lines.push(line) } as unknown as typeof window.debug;
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1' }, { id: 's2' }] }) } as unknown as typeof window.storage;
  useSettingsStore.setState({ globalEpgLinks: [{ id: 'l1' }] });
});
afterEach(() => {
  delete window.__debugLoggingEnabled;
  delete window.debug;
  delete window.storage;
  useSettingsStore.setState({ globalEpgLinks: [] });
});

describe('loadServableFeedPins', () => {
  it('keeps the pins of existing feeds and unlocks the others, saying so once until they change', async () => {
    const pin = database.t.connection.raw.prepare('INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES (?, ?)');
    for (const [stream, feed] of [['a', 's2'], ['b', 'global_epg_l1'], ['c', ' gone '], ['d', 'global_epg_old'], ['e', 'gone'], ['f', '  ']]) pin.run(stream, feed);
    const first = await loadServableFeedPins();
    expect([...first.pins]).toEqual([
      ['a', 's2'],
      ['b', 'global_epg_l1'],
    ]);
    expect(first.unservableFeeds).toEqual(['gone', 'global_epg_old']);
    expect(first.unpinnedStreamIds).toEqual(['c', 'd', 'e']);
    await loadServableFeedPins();
    expect(lines).toEqual([
      '[epg] 3 channel(s) left unlocked: their feed(s) gone, global_epg_old no longer exist, so the pin is ignored and the normal waterfall fills them',
    ]);
  });

  it('counts every pin servable when the sources cannot be read', async () => {
    database.t.connection.raw.prepare("INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES ('a', 'gone')").run();
    window.storage = { getSources: async () => Promise.reject(new Error('no settings')) } as unknown as typeof window.storage;
    expect(await loadServableFeedPins()).toEqual({ pins: new Map([['a', 'gone']]), unservableFeeds: [], unpinnedStreamIds: [] });
  });
});

describe('mappingsForFeed', () => {
  it('matches by override, else own id, else name (alias when set), leaving out channels pinned elsewhere', () => {
    const { mappings, withEpgId, excluded } = mappingsForFeed(
      [
        { stream_id: 'a', name: 'One', epg_channel_id: 'one.uk' },
        { stream_id: 'b', name: 'Two', epg_channel_id: 'two.uk' },
        { stream_id: 'c', name: ' Three ', alias: 'x', epg_channel_id: null },
        { stream_id: 'd', name: 'Four', epg_channel_id: 'four.uk' },
        { stream_id: 'e', name: '', epg_channel_id: null },
      ],
      's1',
      { overrides: new Map([['b', 'bbc.uk']]), aliases: new Map([['c', 'Drei']]), pins: new Map([['d', 's2'], ['a', 's1']]) },
    );
    expect(mappings).toEqual([
      { epg_channel_id: 'one.uk', stream_id: 'a', channel_name: 'One' },
      { epg_channel_id: 'bbc.uk', stream_id: 'b', channel_name: 'Two' },
      { epg_channel_id: 'Drei', stream_id: 'c', channel_name: 'Drei' },
    ]);
    expect([withEpgId, excluded]).toEqual([2, 1]);
  });

  it.each([
    [' Name ', ' Alias ', true, 'Alias'],
    [' Name ', '   ', true, 'Name'],
    [' Name ', 'Alias', false, 'Name'],
    [null, null, true, ''],
  ])('matchNameForChannel(%j, %j, %s) is %j', (name, alias, byAlias, expected) => {
    expect(matchNameForChannel(name, alias, byAlias)).toBe(expected);
  });
});

describe('servable pins', () => {
  const known = { sourceIds: new Set(['s1']), linkIds: new Set(['L1']) };
  it.each([
    ['s1', true],
    [' s1 ', true],
    ['gone', false],
    ['', false],
    ['   ', false],
    ['global_epg_L1', true],
    ['global_epg_L2', false],
    ['global_epg_', false],
    // A link id is not a playlist id, and a playlist id is no link.
    ['L1', false],
    ['global_epg_s1', false],
  ])('the pin %j is servable: %s', (pin, servable) => {
    expect(isServableEpgPin(pin, known)).toBe(servable);
  });

  it('names links by their prefix', () => {
    expect(isGlobalEpgSourceId(globalEpgSourceId('L1'))).toBe(true);
    expect(isGlobalEpgSourceId('s1')).toBe(false);
  });

  it('splits pins into the servable ones, the distinct missing feeds and the channels let go', () => {
    const pins = new Map([
      ['a', 's1'],
      ['b', 'gone '],
      ['c', 'gone'],
      ['d', 'global_epg_L1'],
      ['e', 'global_epg_old'],
    ]);
    expect(splitServablePins(pins, known)).toEqual({
      pins: new Map([
        ['a', 's1'],
        ['d', 'global_epg_L1'],
      ]),
      unservableFeeds: ['gone', 'global_epg_old'],
      unpinnedStreamIds: ['b', 'c', 'e'],
    });
  });
});
