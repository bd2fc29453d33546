// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { episodeDownloadTarget, safeName, seriesDownloadBase } from './downloadNames';

describe('names from provider titles', () => {
  it.each([
    ['Show: Part 1/2', 'Show_ Part 1_2'],
    ['..', '__'],
    ['../../etc', '___.._etc'],
    ['.hidden', '_hidden'],
    ['   ', '_'],
    ['tab\there\nnewline', 'tab_here_newline'],
    ['a<b>c|d?e*f"g\\h', 'a_b_c_d_e_f_g_h'],
  ])('%j -> %j', (title, name) => {
    expect(safeName(title)).toBe(name);
    expect(safeName(title)).not.toMatch(/[/\\]|^\.{1,2}$/);
  });

  it('cuts by characters, not bytes', () => {
    expect(safeName('é'.repeat(60), 50)).toBe('é'.repeat(50));
  });
});

describe('season download targets', () => {
  it.each([
    ['/home/u/Downloads', true, '/home/u/Downloads/Series'],
    ['/home/u/Downloads/', undefined, '/home/u/Downloads/Series'],
    ['/home/u/series', true, '/home/u/series'],
    ['/home/u/Downloads', false, '/home/u/Downloads'],
  ])('base of %s (separate %s) is %s', (path, separate, base) => {
    expect(seriesDownloadBase(path, separate)).toBe(base);
  });

  it('keeps a hostile series title inside the base folder', () => {
    const target = episodeDownloadTarget('/d/Series', '../../.ssh', 1, 2, 'http://h/e.m3u8', true);
    expect(target).toBe('/d/Series/___.._.ssh/Season 1/___.._.ssh - S1E2.ts');
    expect(target.split('/').filter((part) => part === '..' || part === '.')).toEqual([]);
    expect(episodeDownloadTarget('/d', 'Show', 3, 4, 'http://h/e.mkv', false)).toBe('/d/Show - S3E4.mp4');
  });
});
