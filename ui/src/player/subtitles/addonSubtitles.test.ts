import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../bridge/fs', async () => (await import('../../subtitles/__fixtures__/dataFolder')).fakeFileService);

import { writtenFiles as written } from '../../subtitles/__fixtures__/dataFolder';
import { addonSubtitleFileName, addonSubtitleLabel, downloadAddonSubtitle, normalizeSubtitleUrl, subtitleFormatOf } from './addonSubtitles';

function answerWith(status: number, text: string) {
  const fetch = vi.fn(async () => ({ data: { ok: status >= 200 && status <= 299, status, statusText: '', text, json: () => JSON.parse(text) } }));
  window.fetchProxy = { fetch, fetchBinary: vi.fn() };
  return fetch;
}

describe('addon subtitles', () => {
  beforeEach(() => written.clear());
  afterEach(() => {
    delete window.fetchProxy;
  });

  it.each([
    ['https://subs.example/a%20b.srt', 'https://subs.example/a%20b.srt'],
    ['https://subs.example/a b.srt', 'https://subs.example/a%20b.srt'],
    ['https://subs.example/bad%zz', 'https://subs.example/bad%zz'],
    ['', ''],
  ])('normalizes %s', (url, expected) => {
    expect(normalizeSubtitleUrl(url)).toBe(expected);
  });

  it('stores a WEBVTT body as vtt under the subtitles folder, whatever the link ends in', async () => {
    const fetch = answerWith(200, 'WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHi\n');
    const file = await downloadAddonSubtitle(
      { url: 'https://subs.example/x y.srt', lang: 'eng', origin: 'Open Subs', trackKey: 'k1', label: 'English' },
      'tt0944947',
    );
    expect(fetch).toHaveBeenCalledWith('https://subs.example/x%20y.srt');
    expect(file.ext).toBe('vtt');
    expect(file.relPath).toBe('subtitles/stremio__Open_Subs__English__tt0944947__eng__k1.vtt');
    expect(file.filePath).toBe('/data/app/subtitles/stremio__Open_Subs__English__tt0944947__eng__k1.vtt');
    expect(written.get(file.filePath)).toContain('WEBVTT');
  });

  it('fails with the status and the link on a refused answer, writing nothing', async () => {
    answerWith(404, 'gone');
    await expect(downloadAddonSubtitle({ url: 'https://subs.example/a.srt' }, 'tt1')).rejects.toThrow('HTTP 404 for https://subs.example/a.srt');
    await expect(downloadAddonSubtitle({ url: '' }, 'tt1')).rejects.toThrow('Subtitle track has no URL');
    expect(written.size).toBe(0);
  });

  it('builds file names only of letters, digits and underscores', () => {
    const name = addonSubtitleFileName({ addon: '../../etc', label: 'a/b\\c', metaId: 'tt1:1:2', lang: '', key: '', ext: 'srt' });
    expect(name).toBe('stremio__etc__abc__tt112__und__track.srt');
    expect(name).not.toContain('/');
  });

  it.each([
    [{ label: 'English SDH', lang: 'eng' }, 'English SDH'],
    [{ label: 'eng', lang: 'eng' }, 'English'],
    [{ label: '123', lang: 'zz' }, 'ZZ'],
    [{}, 'Subtitle'],
  ])('labels %o as %s', (track, label) => {
    expect(addonSubtitleLabel(track)).toBe(label);
  });

  it('tells the format from the link or the text', () => {
    expect(subtitleFormatOf('https://a/B.VTT?x', '1')).toBe('vtt');
    expect(subtitleFormatOf('https://a/b.srt', '1\n00:00:01,000 --> 00:00:02,000')).toBe('srt');
  });
});
