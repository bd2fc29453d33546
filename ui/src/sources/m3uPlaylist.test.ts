// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { fetchM3uCategories, parseM3uCategories } from './m3uPlaylist';
import { loopbackFetch } from './testing/loopbackFetch';

const PLAYLIST =
  '\uFEFF#EXTM3U\r\n#EXTINF:-1 group-title="News",A\r\nhttp://a/1\r\n#EXTINF:-1,B\r\n#EXTGRP:Kids\r\nhttp://a/2\r\n' +
  '#EXTINF:-1 group-title="News",C\r\nhttp://a/3\r\n#EXTINF:-1,No group\r\nhttp://a/4\r\n#EXTINF:-1 group-title="Sport",D\r\nhttp://a/5\r\n';

describe('M3U groups', () => {
  let provider: FakeProvider;
  beforeAll(async () => {
    provider = await startFakeProvider({ paths: { '/list.m3u': PLAYLIST, '/page.html': '<html>Not here</html>' } });
  });
  afterAll(async () => {
    await provider?.stop();
  });

  it('lists the groups in order of first appearance, #EXTGRP included', () => {
    expect(parseM3uCategories(PLAYLIST, 's').map((c) => c.category_id)).toEqual(['s_News', 's_Kids', 's_Sport']);
  });

  it('downloads the playlist and refuses what is not one', async () => {
    const source = { id: 's', url: `${provider.url}/list.m3u` };
    expect((await fetchM3uCategories(source, loopbackFetch)).categories.map((c) => c.category_name)).toEqual(['News', 'Kids', 'Sport']);
    await expect(fetchM3uCategories({ id: 's', url: `${provider.url}/page.html` }, loopbackFetch)).rejects.toThrow(
      "The provider's answer is not an M3U playlist",
    );
    await expect(fetchM3uCategories({ id: 's', url: `${provider.url}/missing` }, loopbackFetch)).rejects.toThrow('The provider answered HTTP 404');
    await expect(fetchM3uCategories({ id: 's', url: '/home/u/list.m3u' }, loopbackFetch)).rejects.toThrow('Only http and https addresses are supported');
  });
});
