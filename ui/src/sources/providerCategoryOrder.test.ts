// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { fetchProviderCategoryOrder } from './providerCategoryOrder';
import { loopbackFetch } from './testing/loopbackFetch';

describe('fetchProviderCategoryOrder', () => {
  let provider: FakeProvider;
  beforeAll(async () => {
    provider = await startFakeProvider({
      xtream: {
        alice: {
          password: 'pw',
          actions: { get_live_categories: { json: [{ category_id: '9', category_name: 'Sport' }, { category_id: 2, category_name: 'News' }] } },
        },
      },
      paths: { '/list.m3u': '#EXTM3U\n#EXTINF:-1 group-title="Kids",A\nhttp://a/1\n#EXTINF:-1 group-title="News",B\nhttp://a/2\n' },
    });
  });
  afterAll(async () => {
    await provider?.stop();
  });

  it.each([
    ['xtream', { username: 'alice', password: 'pw', url: '' }, ['s_9', 's_2']],
    ['m3u', { url: '/list.m3u' }, ['s_Kids', 's_News']],
  ])('asks a %s provider for its current order', async (type, fields, expected) => {
    const source = { id: 's', type, ...fields, url: `${provider.url}${fields.url}` };
    expect(await fetchProviderCategoryOrder(source, loopbackFetch)).toEqual(expected);
  });

  it('names the type it cannot ask', async () => {
    await expect(fetchProviderCategoryOrder({ id: 's', type: 'local' }, loopbackFetch)).rejects.toThrow(/^Unsupported source type: local$/);
  });
});
