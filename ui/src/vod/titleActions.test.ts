// Season downloads through the real downloads list, against a desktop that
// records `download_media` and answers the path it was given: the folder rule
// of the settings, the show and season folders, the extension of an HLS link
// and titles that are no plain file names.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import type { EpisodeRow } from '../data/watchHistory';
import { loadDownloads, resetDownloadsForTests, useDownloadsStore } from '../downloads/downloadsStore';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import { i18nSetup } from '../i18n';
import { queueSeasonDownloads, seasonDownloadBase } from './titleActions';

let desktop: FakeDesktop;
let picked: string | null;

beforeAll(() => i18nSetup());
beforeEach(async () => {
  localStorage.clear();
  picked = null;
  desktop = installFakeDesktop((cmd, args) => {
    if (cmd === 'download_media') return (args.request as { save_path: string }).save_path;
    if (cmd === 'plugin:dialog|open') return picked;
    return null;
  });
  resetDownloadsForTests();
  await loadDownloads();
});
afterEach(() => {
  resetDownloadsForTests();
  removeFakeDesktop();
});

const episode = (season: number, number: number, url: string | null): EpisodeRow =>
  ({ id: `${season}-${number}`, season_num: season, episode_num: number, direct_url: url }) as unknown as EpisodeRow;

async function targets(downloadsPath: string, separate: boolean, title: string, organise: boolean, episodes: EpisodeRow[]) {
  useSettingsStore.setState({ downloadsPath, separateDownloadFolders: separate });
  const base = await seasonDownloadBase('Select Directory to Save Season 2');
  expect(base).not.toBeNull();
  const queued = await queueSeasonDownloads({ base: base!, seriesTitle: title, sourceId: 'src', organise, episodes });
  expect(queued).toBe(episodes.filter((e) => e.direct_url).length);
  return useDownloadsStore
    .getState()
    .downloads.map((d) => d.savePath)
    .reverse();
}

describe('the season folder table', () => {
  it.each([
    ['/v/Series', true, 'Show', true, 'http://h/e.mp4', '/v/Series/Show/Season 2/Show - S2E3.mp4'],
    ['/v', true, 'Show', true, 'http://h/e.mp4', '/v/Series/Show/Season 2/Show - S2E3.mp4'],
    ['/v/', true, 'Show', false, 'http://h/e.mkv', '/v/Series/Show - S2E3.mp4'],
    ['/v', false, 'Show', false, 'http://h/e.mp4', '/v/Show - S2E3.mp4'],
    ['/v', true, 'Show', true, 'http://h/live/e.m3u8?token=1', '/v/Series/Show/Season 2/Show - S2E3.ts'],
    ['/v', true, 'A/B: C?', true, 'http://h/e.mp4', '/v/Series/A_B_ C_/Season 2/A_B_ C_ - S2E3.mp4'],
    ['/v', true, '..', true, 'http://h/e.mp4', '/v/Series/__/Season 2/__ - S2E3.mp4'],
  ])('%s (separate %s), %j, organised %s, %s -> %s', async (path, separate, title, organise, url, target) => {
    expect(await targets(path, separate, title, organise, [episode(2, 3, url)])).toEqual([target]);
    const [request] = desktop.calls.filter((c) => c.cmd === 'download_media').map((c) => c.args.request as Record<string, unknown>);
    expect([request.title, request.url, request.save_path]).toEqual([`${title} - S2E3`, url, target]);
  });

  it('queues every episode with a link, in order, one running and the rest waiting', async () => {
    const list = [episode(1, 1, 'http://h/1.mp4'), episode(1, 2, null), episode(1, 3, 'http://h/3.mp4')];
    expect(await targets('/v', true, 'Show', true, list)).toEqual(['/v/Series/Show/Season 1/Show - S1E1.mp4', '/v/Series/Show/Season 1/Show - S1E3.mp4']);
    expect(useDownloadsStore.getState().downloads.map((d) => d.status)).toEqual(['queued', 'downloading']);
  });

  it('asks for a folder without a downloads folder, and ends when the picker is closed', async () => {
    useSettingsStore.setState({ downloadsPath: '', separateDownloadFolders: true });
    expect(await seasonDownloadBase('Select Directory to Save Season 2')).toBeNull();
    picked = '/home/u/Picked';
    expect(await seasonDownloadBase('Select Directory to Save Season 2')).toBe('/home/u/Picked');
    expect(desktop.calls.filter((c) => c.cmd === 'plugin:dialog|open').map((c) => c.args.options)).toEqual([
      { directory: true, title: 'Select Directory to Save Season 2' },
      { directory: true, title: 'Select Directory to Save Season 2' },
    ]);
  });
});
