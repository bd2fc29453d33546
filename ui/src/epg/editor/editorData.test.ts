// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { guideRows } from '../testing/guideRows';
import { openEpgCacheFile } from '../testing/epgCacheFile';
import { loadEditablePrograms } from '../programEdits';
import {
  addCustomProgram, deleteProgramRow, isStorableLogoUrl, loadEpgLogo, loadListChannels, newCustomProgramId, openEditorChannel, parseOffset,
  pickLogo, resolveFeedPin, saveChannelForm, typeLogoUrl, type GlobalEpgLinkRef,
} from './editorData';
import { restoreDeletedProgram } from '../programEdits';

const database = useTestDatabase();
const rows = guideRows(() => database.t);
const LINKS: GlobalEpgLinkRef[] = [{ id: 'uk', name: 'UK guide', sourceIds: ['s1'], saveEntireEpg: true }];

async function opened(streamId: string) {
  const result = await openEditorChannel(streamId);
  if (result === null) throw new Error('no channel');
  return result;
}

describe('the feed pin a channel may keep', () => {
  it.each([
    ['no feed', null, null],
    ['a source feed', 's2', 's2'],
    ['a link serving the source', 'global_epg_uk', 'global_epg_uk'],
    ['a link not serving the source', 'global_epg_other', null],
  ])('%s', (_, feed, kept) => {
    expect(resolveFeedPin(feed, 's1', [...LINKS, { id: 'other', name: 'O', sourceIds: ['s9'], saveEntireEpg: false }])).toBe(kept);
  });

  it('changing the TVG-ID of a pinned channel removes the pin on save; the same TVG-ID keeps it', async () => {
    rows.channel('a', 's1', 'one.uk');
    rows.channel('b', 's1', 'two.uk');
    rows.override('a', { epg: 'one.uk', pin: 's1' });
    rows.override('b', { epg: 'two.uk', pin: 's1' });
    const a = await opened('a');
    await saveChannelForm(a.channel, { ...a.form, offset: '1' }, LINKS);
    expect(rows.overrideRow('a')).toMatchObject({ epg_channel_id: 'one.uk', epg_source_id: 's1', timeshift_hours: 1 });
    const b = await opened('b');
    const after = await saveChannelForm(b.channel, { ...b.form, tvgId: ' three.uk ' }, LINKS);
    expect(rows.overrideRow('b')).toMatchObject({ epg_channel_id: 'three.uk', epg_source_id: null });
    expect(after).toMatchObject({ tvgId: 'three.uk', openedTvgId: 'three.uk', feedPin: '' });
  });

  it('stores a channel pinned to a global link that does not serve its source without a pin', async () => {
    rows.channel('c', 's2', 'one.uk');
    rows.override('c', { epg: 'one.uk', pin: 'global_epg_uk' });
    const c = await opened('c');
    await saveChannelForm(c.channel, c.form, LINKS);
    expect(rows.overrideRow('c')).toMatchObject({ epg_source_id: null });
  });
});

describe('the Channel tab save', () => {
  it('fills the channel with the programmes of the TVG-ID it is given', async () => {
    rows.channel('a', 's1', 'one.uk');
    rows.channel('other', 's1', 'news.uk');
    rows.program('other', '2024-03-10T12:00:00Z', 'News at noon');
    const a = await opened('a');
    await saveChannelForm(a.channel, { ...a.form, tvgId: 'news.uk' }, LINKS);
    expect(rows.titles('a')).toEqual(['News at noon']);
  });

  it('stores an offset holding text as 0, keeps offsets within a day, and writes the alias of a custom name', async () => {
    rows.channel('a', 's1', null, 'BBC One HD');
    const a = await opened('a');
    await saveChannelForm(a.channel, { ...a.form, offset: 'soon', customName: ' My One ', matchByAlias: true }, LINKS);
    expect(rows.overrideRow('a')).toMatchObject({ timeshift_hours: 0, match_by_alias: 1, epg_channel_id: null });
    expect(rows.all<{ alias: string }>("SELECT alias FROM channels WHERE stream_id = 'a'")[0].alias).toBe('My One');
    expect([parseOffset('1.5'), parseOffset('-30'), parseOffset(''), parseOffset('abc')]).toEqual([1.5, -24, 0, 0]);
  });

  it('locks the logo when a URL is typed and unlocks it when the playlist logo is picked; both stored so', async () => {
    rows.channel('a', 's1');
    rows.run("UPDATE channels SET stream_icon = 'http://playlist/a.png' WHERE stream_id = 'a'");
    const a = await opened('a');
    expect(a.form).toMatchObject({ logoUrl: 'http://playlist/a.png', locked: false });
    const typed = typeLogoUrl(a.form, 'https://mine/a.png');
    expect(typed.locked).toBe(true);
    await saveChannelForm(a.channel, typed, LINKS);
    expect(rows.overrideRow('a')).toMatchObject({ stream_icon: 'https://mine/a.png', logo_locked: 1 });
    const picked = pickLogo(typed, a.channel.stream_icon);
    expect(picked).toMatchObject({ logoUrl: 'http://playlist/a.png', locked: false });
    await saveChannelForm(a.channel, picked, LINKS);
    expect(rows.overrideRow('a')).toMatchObject({ stream_icon: 'http://playlist/a.png', logo_locked: 0 });
  });

  it('refuses a typed logo that is not a web or inline image address, storing nothing', async () => {
    expect(['', 'https://x/logo.png', 'http://x/l.png', 'data:image/png;base64,AA', 'javascript:alert(1)', 'file:///etc/passwd', 'data:text/html,x'].map(isStorableLogoUrl)).toEqual([
      true, true, true, true, false, false, false,
    ]);
    rows.channel('a', 's1');
    const a = await opened('a');
    await expect(saveChannelForm(a.channel, { ...a.form, logoUrl: 'javascript:alert(1)' }, LINKS)).rejects.toThrow();
    expect(rows.overrideRow('a')).toBeNull();
  });

  it('reads the EPG logo from the library, else from the first whole-feed cache that has one', async () => {
    const cache = openEpgCacheFile('uk');
    cache.channel('cached.uk', 'Cached', 'http://cache/logo.png');
    rows.run("INSERT INTO epg_channels (id, source_id, display_name, icon_url) VALUES ('lib.uk', 's1', 'Lib', 'http://lib/logo.png')");
    expect(await loadEpgLogo('lib.uk', LINKS)).toBe('http://lib/logo.png');
    expect(await loadEpgLogo('cached.uk', LINKS)).toBe('http://cache/logo.png');
    expect(await loadEpgLogo('cached.uk', [{ ...LINKS[0], saveEntireEpg: false }])).toBe('');
    expect(await loadEpgLogo('none', LINKS)).toBe('');
  });
});

describe('the Programs tab', () => {
  const NOW = Date.now();
  const at = (hours: number) => new Date(NOW + hours * 3_600_000).toISOString();

  it('shows a deleted then undeleted provider programme unchanged, and drops a deleted custom one', async () => {
    rows.channel('a', 's1');
    rows.program('a', at(0), 'Noon news', 's1', at(1));
    const before = await loadEditablePrograms('a');
    const hidden = await deleteProgramRow(before, before[0]);
    expect(hidden[0].is_deleted).toBe(true);
    expect((await loadEditablePrograms('a'))[0].is_deleted).toBe(true);
    await restoreDeletedProgram(before[0].id);
    const after = await loadEditablePrograms('a');
    expect(after.map(({ has_override: _o, ...row }) => row)).toEqual(before.map(({ has_override: _o, ...row }) => row));

    const withCustom = await addCustomProgram(after, 'a', { title: ' Mine ', subtitle: '', description: '', start: '2030-01-01T10:00', end: '2030-01-01T11:00' });
    const custom = withCustom.find((row) => row.is_custom)!;
    expect(custom.title).toBe('Mine');
    expect(await deleteProgramRow(withCustom, custom)).toHaveLength(1);
    expect(rows.all('SELECT id FROM epg_program_overrides WHERE is_custom = 1')).toEqual([]);
  });

  it('names a custom programme "custom_", the time in ms and five base-36 characters', () => {
    expect(newCustomProgramId()).toMatch(/^custom_\d+_[0-9a-z]{5}$/);
    expect(newCustomProgramId(1700000000000, () => 0.999)).toBe('custom_1700000000000_zzzzz');
  });
});

describe('the list tab', () => {
  it('lists the given channels or a source’s by name, marking those with an override (in chunks)', async () => {
    rows.channel('b', 's1', null, 'Bravo');
    rows.channel('a', 's1', null, 'alpha');
    rows.channel('x', 's2', null, 'Other');
    rows.override('b', { epg: 'b.uk' });
    const bySource = await loadListChannels(null, 's1');
    expect(bySource.channels.map((c) => c.name)).toEqual(['alpha', 'Bravo']);
    expect([...bySource.overridden]).toEqual(['b']);
    const many = Array.from({ length: 450 }, (_, i) => ({ stream_id: i === 449 ? 'b' : `n${i}`, name: `n${i}`, stream_icon: '', epg_channel_id: '', source_id: 's1' }));
    expect([...(await loadListChannels(many, null)).overridden]).toEqual(['b']);
  });
});
