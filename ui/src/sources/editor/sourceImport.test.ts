// @vitest-environment node
// The bulk portal list and the playlist file check.
import { describe, expect, it } from 'vitest';
import { bulkPortalSources, NOT_A_PLAYLIST, parseBulkPortals, readPlaylistHeader } from './sourceImport';

describe('parseBulkPortals', () => {
  it('starts a portal at each address; the first MAC under it is the primary, the others backups', () => {
    const text = [
      'http://portal-one.example.com/c/',
      '00:1a:79:12:34:56',
      '  00:1A:79:AB:CD:EF  ',
      '00:1A:79:12:34:56',
      'not a mac',
      '',
      'http://portal-two.example.com/stalker_portal/c/',
      'http://no-mac.example.com/c/',
      '00:1A:79:65:43:21',
      'ftp://elsewhere/c/',
      '00:1A:79:00:00:09',
    ].join('\r\n');
    expect(parseBulkPortals(text)).toEqual([
      { url: 'http://portal-one.example.com/c/', macs: ['00:1A:79:12:34:56', '00:1A:79:AB:CD:EF'] },
      { url: 'http://no-mac.example.com/c/', macs: ['00:1A:79:65:43:21', '00:1A:79:00:00:09'] },
    ]);
    expect(parseBulkPortals('00:1A:79:12:34:56\nhttp://h/c/')).toEqual([]);
  });

  it('makes portal sources after the others, named by their host, with their backups', () => {
    let n = 0;
    const sources = bulkPortalSources(parseBulkPortals('http://a.example:8080/c/\n00:1A:79:00:00:01\n00:1A:79:00:00:02\nhttp://b.example/c/\n00:1A:79:00:00:03'), 4, () => `id${(n += 1)}`);
    expect(sources).toEqual([
      { id: 'id1', enabled: true, display_order: 4, name: 'a.example:8080', type: 'stalker', url: 'http://a.example:8080/c/', auto_load_epg: true, live_tv_only: false, vod_only: false, mac: '00:1A:79:00:00:01', backup_macs: ['00:1A:79:00:00:02'] },
      { id: 'id2', enabled: true, display_order: 5, name: 'b.example', type: 'stalker', url: 'http://b.example/c/', auto_load_epg: true, live_tv_only: false, vod_only: false, mac: '00:1A:79:00:00:03' },
    ]);
  });
});

describe('readPlaylistHeader', () => {
  it.each<[string, string, string | null]>([
    ['a header with a guide address list', '\uFEFF#EXTM3U url-tvg="http://g/1.xml, http://g/2.xml"\n#EXTINF:-1,A\nhttp://a', 'http://g/1.xml'],
    ['x-tvg-url', '#EXTM3U x-tvg-url="http://g/x.xml"\r\n', 'http://g/x.xml'],
    ['a guide address that is not a web address', '#EXTM3U url-tvg="file:///etc/passwd"\n', null],
    ['entries without a header', '\n#EXTINF:-1,A\nhttp://a\n', null],
  ])('reads %s', (_, text, epgUrl) => {
    expect(readPlaylistHeader(text)).toEqual({ epgUrl });
  });

  it.each([['an empty file', ''], ['a guide file', '<?xml version="1.0"?><tv></tv>'], ['a web page', '<html>#EXTM3U</html>']])('refuses %s', (_, text) => {
    expect(() => readPlaylistHeader(text)).toThrow(NOT_A_PLAYLIST);
  });
});
