// Where a download is saved, made from the settings and the title.
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeDesktop, removeFakeDesktop } from '../epg/testing/fakeDesktop';
import { chooseSavePath, folderSavePath } from './savePath';

describe('folderSavePath', () => {
  it.each([
    ['an episode title goes to Series', '/data/dl', true, 'Show - S01E02 - Ep', 'http://h/v.mp4', undefined, '/data/dl/Series/Show - S01E02 - Ep.mp4'],
    ['a lower-case episode code too', '/data/dl/', true, 'Show - s1e2', 'http://h/v', undefined, '/data/dl/Series/Show - s1e2.mp4'],
    ['any other title goes to Movies', '/data/dl', true, 'A Film', 'http://h/v.mp4', undefined, '/data/dl/Movies/A Film.mp4'],
    ['the category decides over the title', '/data/dl', true, 'Show - S01E02', 'http://h/v', 'Drama', '/data/dl/Movies/Show - S01E02.mp4'],
    ['no second Movies', '/data/Movies', true, 'A Film', 'http://h/v', undefined, '/data/Movies/A Film.mp4'],
    ['no second Movies after a backslash', 'D:\\dl\\movies\\', true, 'A Film', 'http://h/v', 'Action', 'D:\\dl\\movies\\A Film.mp4'],
    ['no subfolder when turned off', '/data/dl', false, 'Show - S01E02', 'http://h/v', 'Series', '/data/dl/Show - S01E02.mp4'],
    ['HLS is kept as MKV', '/data/dl', true, 'Live', 'http://h/live/mono.m3u8?x=1', undefined, '/data/dl/Movies/Live.mkv'],
    ['a path in the title stays inside the folder', '/data/dl', true, '../x', 'http://h/v', undefined, '/data/dl/Movies/___x.mp4'],
    ['unsafe signs become "_"', '/data/dl', true, 'A: B? <C>*|"', 'http://h/v', undefined, '/data/dl/Movies/A_ B_ _C____.mp4'],
  ])('%s', (_case, folder, separate, title, url, category, expected) => {
    expect(folderSavePath(folder, separate, title, url, category)).toBe(expected);
  });

  it('cuts a long title to its first 50 characters and keeps the extension', () => {
    const path = folderSavePath('/data/dl', true, 'x'.repeat(80), 'http://h/v');
    expect(path).toBe(`/data/dl/Movies/${'x'.repeat(50)}.mp4`);
  });
});

describe('chooseSavePath without a downloads folder', () => {
  afterEach(() => removeFakeDesktop());

  it.each([
    ['the picked file', '/home/u/Videos/A Film.mp4'],
    ['nothing when dismissed', null],
  ])('asks the save dialog and gives %s', async (_case, picked) => {
    const desktop = installFakeDesktop(() => picked);
    const path = await chooseSavePath({ downloadsPath: ' ', separateDownloadFolders: true }, 'A Film', 'http://h/a.m3u8');
    expect(path).toBe(picked);
    expect(desktop.calls).toEqual([
      {
        cmd: 'plugin:dialog|save',
        args: { options: { defaultPath: 'A Film.mkv', filters: [{ name: 'Video', extensions: ['mp4', 'mkv', 'ts'] }] } },
      },
    ]);
  });
});
