// @vitest-environment node
// The exported M3U text on the real schema, against golden files.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Source } from '../../common/settings/source';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { i18nSetup } from '../../i18n';
import { addCategoryToPlaylist, addChannelToCategory, addIndividualChannelToPlaylist, createPlaylist } from '../playlists';
import { generateM3uForPlaylist } from './playlist-export';

const golden = (name: string) => readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'golden', `${name}.m3u`), 'utf8').replace(/\n$/, '');
const database = useTestDatabase();
const run = (sql: string, ...args: unknown[]) => database.t.connection.raw.prepare(sql).run(...args);

interface Fixture {
  id: string;
  source: string;
  categories: string[];
  name: string;
  order?: number;
  enabled?: number;
  alias?: string;
  logo?: string;
  epg?: string;
  url?: string;
}

function channel(c: Fixture) {
  run(
    `INSERT INTO channels (stream_id, source_id, category_ids, name, alias, enabled, provider_order, stream_icon, epg_channel_id, direct_url)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    c.id, c.source, JSON.stringify(c.categories), c.name, c.alias ?? null, c.enabled ?? 1, c.order ?? null, c.logo ?? null, c.epg ?? null,
    c.url ?? `http://127.0.0.1:9/live/${c.id}.ts`,
  );
}

const category = (id: string, source: string, name: string, order: number | null = null, enabled = 1) =>
  run('INSERT INTO categories (category_id, source_id, category_name, display_order, enabled) VALUES (?, ?, ?, ?, ?)', id, source, name, order, enabled);

const XTREAM: Source = { id: 's1', name: 'Xtream One', type: 'xtream', url: 'http://127.0.0.1:9/', username: 'user name', password: 'p&ss=1' };

function seedSource() {
  category('s1_news', 's1', 'News', 1);
  category('s1_sport', 's1', 'Sport', 0);
  category('s1_off', 's1', 'Switched Off', 2, 0);
  channel({ id: 's1_1', source: 's1', categories: ['s1_news'], name: 'A, B', order: 2, epg: 'ab.uk', logo: 'http://127.0.0.1:9/ab.png' });
  channel({ id: 's1_2', source: 's1', categories: ['s1_news'], name: 'Morning', order: 1, alias: 'Breakfast' });
  channel({ id: 's1_3', source: 's1', categories: ['s1_sport'], name: 'Goal', order: 3 });
  channel({ id: 's1_4', source: 's1', categories: ['s1_sport'], name: 'Hidden Goal', order: 4, enabled: 0 });
  channel({ id: 's1_5', source: 's1', categories: [], name: 'Loose End', order: 9 });
  channel({ id: 's1_6', source: 's1', categories: [], name: 'First Loose', order: 5 });
  channel({ id: 's1_7', source: 's1', categories: ['s1_off'], name: 'In Hidden Category', order: 6 });
}

describe('generateM3uForPlaylist', () => {
  beforeAll(() => i18nSetup());

  it('writes a custom playlist with one link as the bare header and two lines per channel', async () => {
    seedSource();
    const id = await createPlaylist('Mine');
    await addCategoryToPlaylist(id, 's1', 's1_news');
    expect(await generateM3uForPlaylist(id, [XTREAM])).toBe(golden('custom-link'));
  });

  it('writes a channel both linked and loose once, under its category', async () => {
    seedSource();
    const id = await createPlaylist('Mine');
    await addIndividualChannelToPlaylist(id, 's1_2');
    await addIndividualChannelToPlaylist(id, 's1_3');
    await addCategoryToPlaylist(id, 's1', 's1_news');
    expect(await generateM3uForPlaylist(id, [XTREAM])).toBe(golden('linked-and-loose'));
  });

  it('writes a real source with its guide link built from the account, its order, additions and uncategorised channels', async () => {
    seedSource();
    // A hidden channel added by hand to a category, and a visible one from elsewhere.
    channel({ id: 's2_1', source: 's2', categories: ['s2_x'], name: 'Guest', order: 1 });
    channel({ id: 's2_2', source: 's2', categories: ['s2_x'], name: 'Hidden Guest', order: 2, enabled: 0 });
    await addChannelToCategory('s1', 's1_sport', 's2_2');
    await addChannelToCategory('s1', 's1_sport', 's2_1');
    expect(await generateM3uForPlaylist('s1', [XTREAM])).toBe(golden('xtream-source'));
  });

  it('writes a stored guide link over the built one', async () => {
    seedSource();
    run("INSERT INTO sourcesMeta (source_id, epg_url) VALUES ('s1', 'http://127.0.0.1:9/guide.xml')");
    const text = await generateM3uForPlaylist('s1', [XTREAM]);
    expect(text.split('\n')[0]).toBe('#EXTM3U x-tvg-url="http://127.0.0.1:9/guide.xml" url-tvg="http://127.0.0.1:9/guide.xml"');
  });

  it('keeps hostile provider values to one entry of two lines', async () => {
    channel({
      id: 's1_evil', source: 's1', categories: ['s1_news'], name: 'Say "hi"\n#EXTVLCOPT:x', logo: 'http://127.0.0.1:9/l.png"\r\n#EXTVLCOPT:y',
      url: 'http://127.0.0.1:9/a.ts\nhttp://127.0.0.1:9/b.ts',
    });
    category('s1_news', 's1', 'News\n#EXTVLCOPT:z');
    const id = await createPlaylist('Mine');
    await addCategoryToPlaylist(id, 's1', 's1_news');
    const text = await generateM3uForPlaylist(id, [XTREAM]);
    expect(text).toBe(golden('hostile-values'));
    expect(text.split('\n')).toHaveLength(3);
    expect(text.split('\n').some((line) => line.startsWith('#EXTVLCOPT'))).toBe(false);
  });

  it('writes only the header for an owner without contents', async () => {
    const id = await createPlaylist('Nothing');
    expect(await generateM3uForPlaylist(id, [])).toBe('#EXTM3U');
  });

  it('names a source by its id when only its stored row knows it', async () => {
    run("INSERT INTO sourcesMeta (source_id, epg_url) VALUES ('s9', NULL)");
    channel({ id: 's9_1', source: 's9', categories: [], name: 'Only' });
    await addIndividualChannelToPlaylist('s9', 's9_1');
    expect(await generateM3uForPlaylist('s9', [])).toBe(
      ['#EXTM3U', '#EXTINF:-1 tvg-id="" tvg-name="Only" tvg-logo="" group-title="Source s9",Only', 'http://127.0.0.1:9/live/s9_1.ts'].join('\n'));
  });

  it('fails for an id that names no playlist and no source', async () => {
    await expect(generateM3uForPlaylist('42', [XTREAM])).rejects.toThrow('Playlist 42 not found');
  });
});
