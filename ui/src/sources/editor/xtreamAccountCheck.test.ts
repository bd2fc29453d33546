// @vitest-environment node
// The login check of an Xtream account against the fake provider on
// 127.0.0.1: the provider's answer, or why there is none, decides the text.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../../e2e/fake_provider.mjs';
import { loopbackFetch } from '../testing/loopbackFetch';
import { checkXtreamAccount } from './xtreamAccountCheck';

const login = (userInfo: Record<string, unknown>) => ({ json: { user_info: { auth: 1, ...userInfo }, server_info: {} } });

describe('checkXtreamAccount', () => {
  let provider: FakeProvider;
  beforeAll(async () => {
    provider = await startFakeProvider({
      xtream: {
        good: { password: 'pw' },
        late: { password: 'pw', login: login({ status: 'Active', exp_date: '1600000000' }) },
        over: { password: 'pw', login: login({ status: 'Expired' }) },
        off: { password: 'pw', login: login({ status: 'Disabled' }) },
        banned: { password: 'pw', login: login({ status: 'Banned' }) },
      },
      paths: { '/plain/player_api.php': 'Welcome to nginx', '/other/player_api.php': { json: { hello: 1 } } },
    });
  });
  afterAll(async () => {
    await provider?.stop();
  });

  it.each<[string, string, string, string, object | null]>([
    ['an active account', '', 'good', 'pw', null],
    ['a wrong password', '', 'good', 'nope', { key: 'settings:sources.errWrongCredentials' }],
    ['an expiry date in the past', '', 'late', 'pw', { key: 'settings:sources.errAccountExpired' }],
    ['an expired account', '', 'over', 'pw', { key: 'settings:sources.errAccountExpired' }],
    ['a disabled account', '', 'off', 'pw', { key: 'settings:sources.errAccountDisabled' }],
    ['a banned account', '', 'banned', 'pw', { key: 'settings:sources.errAccountDisabled' }],
    ['a server that answers 404', '/status/404', 'good', 'pw', { key: 'settings:sources.errAccountHttp', values: { status: '404' } }],
    ['a page that is not JSON', '/plain', 'good', 'pw', { key: 'settings:sources.errAccountNotXtream' }],
    ['JSON without a login', '/other', 'good', 'pw', { key: 'settings:sources.errAccountNotXtream' }],
  ])('%s', async (_, path, username, password, refusal) => {
    const source = { id: 'x', type: 'xtream', url: `${provider.url}${path}`, username, password };
    expect(await checkXtreamAccount(source, loopbackFetch)).toEqual(refusal);
  });

  it('says the server could not be reached, with the reason', async () => {
    const refusal = await checkXtreamAccount({ id: 'x', type: 'xtream', url: 'http://127.0.0.1:9', username: 'u', password: 'p' }, loopbackFetch);
    expect(refusal?.key).toBe('settings:sources.errAccountUnreachable');
    expect(refusal?.values?.reason).not.toBe('');
  });
});
