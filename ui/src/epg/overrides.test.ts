// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import {
  getEpgOverride,
  listEpgOverrides,
  overrideChannelCategories,
  readOverrideFields,
  restoreOverrideRecord,
  saveEpgOverride,
  saveLogoStyleOverrides,
} from './overrides';
import { clearFeedPin, clearFeedPinsForChannels, clearFeedPinsForSource, clearFeedPinsToFeed, countFeedPins } from './feedPinClearing';
import { guideRows } from './testing/guideRows';

const database = useTestDatabase();
const rows = guideRows(() => database.t);

describe('override records', () => {
  it('overlays the given fields on the stored record: a field given as absent clears, one not given stays', async () => {
    rows.override('a', { epg: 'one.uk', icon: 'http://logo', pin: 's2', shift: 2, byAlias: 1 });
    await saveEpgOverride({ stream_id: 'a', epg_channel_id: 'two.uk', stream_icon: null });
    expect(await getEpgOverride('a')).toEqual({
      stream_id: 'a', epg_channel_id: 'two.uk', stream_icon: null, logo_background: null, logo_padding: null, timeshift_hours: 2,
      epg_source_id: 's2', match_by_alias: true, logo_locked: false,
    });
    await saveEpgOverride({ stream_id: 'new', epg_channel_id: 'x' });
    expect(rows.overrideRow('new')).toMatchObject({ epg_channel_id: 'x', logo_locked: null });
    expect(await getEpgOverride('none')).toBeNull();
  });

  it('writes logo styles, "auto" meaning none, and deletes a row left with nothing', async () => {
    rows.override('only-bg', { background: 'dark' });
    rows.override('bg-and-pin', { background: 'dark', pin: 's2' });
    rows.override('keeps-padding', { background: 'dark', padding: '4px' });
    rows.override('shifted', { background: 'dark', shift: 1 });
    await saveLogoStyleOverrides([
      { streamId: 'only-bg', logoBackground: 'auto' },
      { streamId: 'bg-and-pin', logoBackground: 'auto' },
      { streamId: 'keeps-padding', logoBackground: 'auto' },
      { streamId: 'shifted', logoBackground: 'light', logoPadding: null },
      { streamId: 'fresh', logoPadding: '8px' },
      { streamId: 'never-there', logoBackground: 'auto' },
    ]);
    const stored = rows.all<Record<string, unknown>>(
      'SELECT stream_id, logo_background, logo_padding, epg_source_id, timeshift_hours FROM epg_channel_overrides ORDER BY stream_id',
    );
    expect(stored).toEqual([
      { stream_id: 'bg-and-pin', logo_background: null, logo_padding: null, epg_source_id: 's2', timeshift_hours: 0 },
      { stream_id: 'fresh', logo_background: null, logo_padding: '8px', epg_source_id: null, timeshift_hours: 0 },
      { stream_id: 'keeps-padding', logo_background: null, logo_padding: '4px', epg_source_id: null, timeshift_hours: 0 },
      { stream_id: 'shifted', logo_background: 'light', logo_padding: null, epg_source_id: null, timeshift_hours: 1 },
    ]);
  });

  it('reads prior fields from a joined row and restores only what holds something', () => {
    const prior = readOverrideFields({
      override_stream_icon: ' ', override_timeshift_hours: 0, override_logo_background: 'dark', override_logo_padding: null,
      override_epg_source_id: 'global_epg_L1', match_by_alias: '1', override_logo_locked: 0,
    });
    expect(prior).toEqual({
      streamIcon: null, timeshiftHours: null, logoBackground: 'dark', logoPadding: null, feedSourceId: 'global_epg_L1', matchByAlias: true, logoLocked: null,
    });
    expect(restoreOverrideRecord('a', prior)).toEqual({
      stream_id: 'a', epg_channel_id: null, stream_icon: null, logo_background: 'dark', logo_padding: null, epg_source_id: 'global_epg_L1',
      match_by_alias: true, logo_locked: null, timeshift_hours: null,
    });
    expect(restoreOverrideRecord('a', readOverrideFields({ override_timeshift_hours: 0 }))).toBeNull();
    expect(restoreOverrideRecord('a', { timeshiftHours: -1 })).toMatchObject({ timeshift_hours: -1 });
  });

  it('lists overrides with their channels, and their channels’ category labels', async () => {
    rows.channel('a', 's1', null, 'Arena');
    rows.override('a', { epg: 'one.uk', pin: 'global_epg_L1', byAlias: 1 });
    rows.override('gone', { epg: 'x' });
    rows.run("INSERT INTO categories (category_id, source_id, category_name, alias) VALUES ('c1', 's1', 'Sport', NULL), ('c2', 's1', 'News', 'Headlines')");
    rows.run("INSERT INTO channel_categories (stream_id, source_id, category_id) VALUES ('a', 's1', 'c1'), ('a', 's1', 'c2')");
    expect(await listEpgOverrides()).toEqual([
      { streamId: 'gone', channelName: '', sourceId: '', epgChannelId: 'x', feedRef: null, matchByAlias: false },
      { streamId: 'a', channelName: 'Arena', sourceId: 's1', epgChannelId: 'one.uk', feedRef: 'global_epg_L1', matchByAlias: true },
    ]);
    expect(await overrideChannelCategories()).toEqual(new Map([['a', ['Headlines', 'Sport']]]));
  });

  it('lists overrides of a library from before matching by alias', async () => {
    rows.override('a', { epg: 'one.uk' });
    database.t.connection.failWhen((sql) => sql.includes('o.match_by_alias AS match_by_alias'), 'no such column: o.match_by_alias');
    expect(await listEpgOverrides()).toEqual([{ streamId: 'a', channelName: '', sourceId: '', epgChannelId: 'one.uk', feedRef: null, matchByAlias: false }]);
  });
});

describe('clearing feed pins', () => {
  const pins = () => rows.all<{ stream_id: string; epg_source_id: string | null }>('SELECT stream_id, epg_source_id FROM epg_channel_overrides ORDER BY stream_id');

  it('clears one channel’s pin and keeps the rest of its row', async () => {
    rows.override('a', { epg: 'one.uk', pin: 's2' });
    expect(await clearFeedPin('a')).toBe(true);
    expect(rows.overrideRow('a')).toMatchObject({ epg_channel_id: 'one.uk', epg_source_id: null });
    expect(await clearFeedPin('a')).toBe(false);
    expect(await clearFeedPin('none')).toBe(false);
  });

  it('counts and clears the pins of a source’s channels', async () => {
    rows.channel('a', 's1');
    rows.channel('b', 's1');
    rows.channel('c', 's2');
    rows.override('a', { pin: 'global_epg_L1' });
    rows.override('b', { pin: '  ' });
    rows.override('c', { pin: 'global_epg_L1' });
    expect(await countFeedPins('s1')).toBe(1);
    expect(await clearFeedPinsForSource('s1')).toBe(1);
    expect(pins()).toEqual([
      { stream_id: 'a', epg_source_id: null },
      { stream_id: 'b', epg_source_id: '  ' },
      { stream_id: 'c', epg_source_id: 'global_epg_L1' },
    ]);
    expect(await clearFeedPinsForSource('s1')).toBe(0);
  });

  it('clears the pins to one feed, only on the named sources’ channels when some are named', async () => {
    rows.channel('a', 's1');
    rows.channel('b', 's2');
    rows.channel('c', 's2');
    rows.override('a', { pin: 'global_epg_L1' });
    rows.override('b', { pin: 'global_epg_L1' });
    rows.override('c', { pin: 'global_epg_L10' });
    expect(await clearFeedPinsToFeed('  ')).toBe(0);
    expect(await clearFeedPinsToFeed('global_epg_L1', ['s2', ' '])).toBe(1);
    expect(pins().map((row) => row.epg_source_id)).toEqual(['global_epg_L1', null, 'global_epg_L10']);
    expect(await clearFeedPinsToFeed(' global_epg_L1 ', [' '])).toBe(1);
    expect(pins().map((row) => row.epg_source_id)).toEqual([null, null, 'global_epg_L10']);
  });

  it('answers 0 and keeps the pins when the database refuses', async () => {
    rows.override('a', { pin: 's2' });
    database.t.connection.failWhen((sql) => sql.startsWith('UPDATE') && sql.includes('epg_channel_overrides'), 'disk I/O error');
    expect(await clearFeedPinsToFeed('s2')).toBe(0);
    expect(pins()).toEqual([{ stream_id: 'a', epg_source_id: 's2' }]);
    await expect(clearFeedPin('a')).rejects.toThrow('disk I/O error');
  });

  it('clears a list of channels 400 at a time and answers the partial total after a failure', async () => {
    const ids = Array.from({ length: 1000 }, (_, i) => `ch${i}`);
    for (const id of ids) rows.override(id, { pin: 's2' });
    expect(await clearFeedPinsForChannels([...ids, 'ch1', '', ' '])).toBe(1000);
    const batches = database.t.connection.log.filter((sql) => sql.startsWith('UPDATE epg_channel_overrides'));
    expect(batches).toHaveLength(3);
    expect(rows.all('SELECT 1 FROM epg_channel_overrides WHERE epg_source_id IS NOT NULL')).toHaveLength(0);

    for (const id of ids) rows.run('UPDATE epg_channel_overrides SET epg_source_id = ? WHERE stream_id = ?', 's2', id);
    let updates = 0;
    database.t.connection.failWhen((sql) => sql.startsWith('UPDATE epg_channel_overrides') && ++updates === 2, 'disk I/O error');
    expect(await clearFeedPinsForChannels(ids)).toBe(400);
  });
});
