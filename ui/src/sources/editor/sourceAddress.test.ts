// @vitest-environment node
// What the form shows for the desktop's verdict on a source's addresses.
import { describe, expect, it, vi } from 'vitest';
import { checkSourceAddress, type AddressVerdict } from './sourceAddress';

describe('checkSourceAddress', () => {
  it('asks about the playlist and the guide address, and stops at the first refusal', async () => {
    const ask = vi.fn(async (url: string): Promise<AddressVerdict> =>
      url.includes('192.168') ? { allowed: false, reason: 'local_network', message: 'local' } : { allowed: true },
    );
    const refusal = await checkSourceAddress({ id: 's', url: ' http://203.0.113.1/x ', epg_url: 'http://192.168.1.2/epg.xml' }, ask);
    expect(refusal).toEqual({ key: 'settings:sources.errLanSources' });
    expect(ask.mock.calls.map(([url]) => url)).toEqual(['http://203.0.113.1/x', 'http://192.168.1.2/epg.xml']);
  });

  it('judges the backup and additional guide addresses too', async () => {
    const ask = vi.fn(async (url: string): Promise<AddressVerdict> => (url.includes('10.0') ? { allowed: false, reason: 'local_network' } : { allowed: true }));
    const source = { id: 's', url: 'http://h/', backup_urls: ['http://b/'], additional_epg_urls: ['http://10.0.0.5/guide.xml'] };
    expect(await checkSourceAddress(source, ask)).toEqual({ key: 'settings:sources.errLanSources' });
    expect(ask.mock.calls.map(([url]) => url)).toEqual(['http://h/', 'http://b/', 'http://10.0.0.5/guide.xml']);
  });

  it("judges the catch-up account's address, and not the path of a picked playlist file", async () => {
    const ask = vi.fn(async (_url: string): Promise<AddressVerdict> => ({ allowed: true }));
    const source = { id: 's', type: 'm3u', url: '/home/u/list.m3u', xtream_catchup: { url: 'http://xc:8080', username: 'u', password: 'p' } };
    expect(await checkSourceAddress(source, ask)).toBeNull();
    expect(ask.mock.calls.map(([url]) => url)).toEqual(['http://xc:8080']);
    // A path typed as an Xtream address is judged (and refused) like any other.
    await checkSourceAddress({ id: 's', type: 'xtream', url: '/home/u/list.m3u' }, ask);
    expect(ask.mock.calls.at(-1)).toEqual(['/home/u/list.m3u']);
  });

  it.each<[string, AddressVerdict | Error, unknown]>([
    ['allowed', { allowed: true }, null],
    ['refused whatever the user allows', { allowed: false, reason: 'refused', message: 'Connection refused by policy: 169.254.169.254 is a cloud metadata address' }, { text: 'Connection refused by policy: 169.254.169.254 is a cloud metadata address' }],
    ['no answer from the desktop', new Error('unknown command'), { key: 'settings:sources.errSaveSource' }],
  ])('%s', async (_, verdict, expected) => {
    const ask = async () => {
      if (verdict instanceof Error) throw verdict;
      return verdict;
    };
    expect(await checkSourceAddress({ id: 's', url: 'http://h/' }, ask)).toEqual(expected);
  });
});
