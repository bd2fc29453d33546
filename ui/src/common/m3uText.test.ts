// @vitest-environment node
// M3U lines made from values nobody checked.
import { describe, expect, it } from 'vitest';
import { m3uEntryLines, m3uHeader } from './m3uText';

describe('m3uEntryLines', () => {
  it.each([
    ['plain values', { name: 'One', url: 'http://127.0.0.1:9/1.ts' }, ['#EXTINF:-1 tvg-name="One",One', 'http://127.0.0.1:9/1.ts']],
    ['a quote ends no attribute', { name: 'Say "hi"', url: 'u' }, ['#EXTINF:-1 tvg-name="Say \'hi\'",Say "hi"', 'u']],
    ['a line break forges no line', { name: 'A\r\n#EXTVLCOPT:x', url: 'u\n#EXTVLCOPT:y' }, ['#EXTINF:-1 tvg-name="A#EXTVLCOPT:x",A#EXTVLCOPT:x', 'u#EXTVLCOPT:y']],
    ['a link that reads as a directive is no link', { name: 'B', url: '  #EXTVLCOPT:http-user-agent=x' }, ['#EXTINF:-1 tvg-name="B",B', '']],
    ['no link at all', { name: null, url: undefined }, ['#EXTINF:-1 tvg-name="",', '']],
  ])('%s', (_, { name, url }, lines) => {
    expect(m3uEntryLines({ attributes: [['tvg-name', name]], title: name, url })).toEqual(lines);
  });
});

describe('m3uHeader', () => {
  it.each([
    [null, '#EXTM3U'],
    ['', '#EXTM3U'],
    ['http://127.0.0.1:9/g.xml?a="1"\n#X', '#EXTM3U x-tvg-url="http://127.0.0.1:9/g.xml?a=\'1\'#X" url-tvg="http://127.0.0.1:9/g.xml?a=\'1\'#X"'],
  ])('for the guide link %j', (url, line) => {
    expect(m3uHeader(url)).toBe(line);
  });
});
