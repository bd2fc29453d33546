// The two sign-ins against fake Trakt and Simkl servers on 127.0.0.1, with the
// page's clock and timers faked: the code shown, the polls at the service's
// interval, tokens stored on approval, and the ends by expiry.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { settingsDefaults } from '../common/settings/defaults';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { until, useFakeScrobbleServices } from './__fixtures__/fakeScrobbleServices';
import { TEST_RUN_CLIENT } from './config';
import { ScrobbleService } from './scrobbleService';
import { SignInFlow, type SignInState } from './signInFlow';
import { simklSignIn, traktSignIn } from './signInServices';

const fake = useFakeScrobbleServices();
const NOW = new Date('2026-03-02T12:00:00Z').getTime();

let service: ScrobbleService;
let states: SignInState[];
beforeEach(() => {
  useSettingsStore.setState(settingsDefaults());
  vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] });
  vi.setSystemTime(NOW);
  service = new ScrobbleService();
  states = [];
});

const phase = (flow: SignInFlow) => flow.state.phase;

/** Lets the next poll go out and waits until its answer was heard. */
async function pollRound(flow: SignInFlow, seconds: number, route: [Parameters<typeof fake.requests>[0], string], count: number) {
  await vi.advanceTimersByTimeAsync(seconds * 1000);
  await until(() => fake.requests(...route).length >= count, `poll ${count}`);
  // The answer's handling runs after the request arrived.
  await until(() => !(flow as unknown as { polling: boolean }).polling, `answer ${count}`);
}

describe('Trakt device code', () => {
  const deviceCode = { device_code: 'dev-1', user_code: 'ABCD1234', verification_url: 'https://trakt.tv/activate', expires_in: 600, interval: 5 };

  it('shows the code, keeps polling through "not yet" and stores the tokens when approved', async () => {
    fake.answer('trakt', 'POST /oauth/device/code', { body: deviceCode });
    fake.answer('trakt', 'POST /oauth/device/token', { status: 400 }, { status: 400 }, { body: { access_token: 'acc-1', refresh_token: 'ref-1', expires_in: 7_776_000 } });
    const flow = new SignInFlow(traktSignIn(service), (state) => states.push(state));
    await flow.begin();
    expect(flow.state).toEqual({ phase: 'polling', userCode: 'ABCD1234', url: 'https://trakt.tv/activate', remaining: 600 });
    const codeAsk = fake.requests('trakt', 'POST /oauth/device/code')[0];
    expect(codeAsk.body).toEqual({ client_id: TEST_RUN_CLIENT.traktId });
    expect(codeAsk.headers['trakt-api-key']).toBe(TEST_RUN_CLIENT.traktId);
    expect(codeAsk.headers['trakt-api-version']).toBe('2');
    expect(codeAsk.headers['user-agent']).toBe('zelmo/1.0');

    await pollRound(flow, 5, ['trakt', 'POST /oauth/device/token'], 1);
    await pollRound(flow, 5, ['trakt', 'POST /oauth/device/token'], 2);
    expect(phase(flow)).toBe('polling');
    expect(useSettingsStore.getState().traktEnabled).toBe(false);
    await pollRound(flow, 5, ['trakt', 'POST /oauth/device/token'], 3);
    expect(phase(flow)).toBe('success');
    expect(fake.requests('trakt', 'POST /oauth/device/token')[0].body).toEqual({
      code: 'dev-1',
      client_id: TEST_RUN_CLIENT.traktId,
      client_secret: TEST_RUN_CLIENT.traktSecret,
    });
    const stored = useSettingsStore.getState();
    expect(stored.traktEnabled).toBe(true);
    expect(stored.traktAccessToken).toBe('acc-1');
    expect(stored.traktRefreshToken).toBe('ref-1');
    expect(stored.traktTokenExpiresAt).toBe(Date.now() + 7_776_000_000);
    expect(stored.traktScrobbleEnabled).toBe(true);
    // No poll after the end.
    await vi.advanceTimersByTimeAsync(20_000);
    expect(fake.requests('trakt', 'POST /oauth/device/token')).toHaveLength(3);
  });

  it.each([404, 410])('ends with "Device code expired" on %i', async (status) => {
    fake.answer('trakt', 'POST /oauth/device/code', { body: deviceCode });
    fake.answer('trakt', 'POST /oauth/device/token', { status: 400 }, { status });
    const flow = new SignInFlow(traktSignIn(service), (state) => states.push(state));
    await flow.begin();
    await pollRound(flow, 5, ['trakt', 'POST /oauth/device/token'], 1);
    await pollRound(flow, 5, ['trakt', 'POST /oauth/device/token'], 2);
    expect(flow.state).toEqual({ phase: 'error', error: 'Device code expired', expired: false });
    expect(useSettingsStore.getState().traktAccessToken).toBeNull();
  });

  it('ends when the countdown runs out, and a refused start ends at once', async () => {
    fake.answer('trakt', 'POST /oauth/device/code', { body: { ...deviceCode, expires_in: 8, interval: undefined } });
    fake.answer('trakt', 'POST /oauth/device/token', { status: 400 });
    const flow = new SignInFlow(traktSignIn(service), (state) => states.push(state));
    await flow.begin();
    await vi.advanceTimersByTimeAsync(7_000);
    expect(phase(flow)).toBe('polling');
    expect(states.at(-1)).toMatchObject({ remaining: 1 });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(flow.state).toEqual({ phase: 'error', error: null, expired: true });

    fake.answer('trakt', 'POST /oauth/device/code', { status: 500 });
    await flow.begin();
    expect(flow.state).toMatchObject({ phase: 'error', expired: true });
    expect(String((flow.state as { error: Error }).error)).toContain('Failed to generate Trakt device code');
  });
  it('a build with the client id but not the secret ends at the first poll, asking nothing', async () => {
    // Outside a test run: the real address stands, so nothing may be sent.
    Reflect.deleteProperty(window, '__SHELL_INTERNALS__');
    vi.stubEnv('VITE_TRAKT_CLIENT_ID', 'id-from-the-build');
    vi.stubEnv('VITE_TRAKT_CLIENT_SECRET', '');
    const sent: string[] = [];
    window.fetchProxy = { fetch: async (url) => (sent.push(url), { error: 'nothing leaves this test' }), fetchBinary: async () => ({ success: false }) };
    expect(await service.pollTraktToken('dev-1')).toEqual({ success: false, error: expect.stringMatching(/Trakt client_secret is not configured/) });
    expect(sent).toEqual([]);
  });
});

describe('Simkl PIN', () => {
  const pin = { user_code: 'PIN42', verification_url: 'https://simkl.com/pin', expires_in: 900, interval: 5 };

  it('polls the PIN until it is approved and stores the token', async () => {
    fake.answer('simkl', 'GET /oauth/pin', { body: pin });
    fake.answer('simkl', 'GET /oauth/pin/PIN42', { body: { result: 'KO' } }, { body: { result: 'KO' } }, { body: { result: 'OK', access_token: 'simkl-tok' } });
    const flow = new SignInFlow(simklSignIn(service), (state) => states.push(state));
    await flow.begin();
    expect(flow.state).toMatchObject({ phase: 'polling', userCode: 'PIN42', url: 'https://simkl.com/pin', remaining: 900 });
    const ask = fake.requests('simkl', 'GET /oauth/pin')[0];
    expect(Object.fromEntries(ask.query)).toEqual({ client_id: TEST_RUN_CLIENT.simklId, 'app-name': 'zelmo', 'app-version': '1.0' });
    for (const round of [1, 2, 3]) await pollRound(flow, 5, ['simkl', 'GET /oauth/pin/PIN42'], round);
    expect(phase(flow)).toBe('success');
    const stored = useSettingsStore.getState();
    expect(stored.simklEnabled).toBe(true);
    expect(stored.simklAccessToken).toBe('simkl-tok');
    expect(stored.simklScrobbleEnabled).toBe(true);
  });

  it.each([
    ['a fresh device code', { body: { device_code: 'new' } }, 'The code has expired. Please try again.'],
    ['a refused poll', { status: 500, body: {} }, 'Simkl PIN poll failed (500)'],
  ])('ends on %s', async (_, answer, error) => {
    fake.answer('simkl', 'GET /oauth/pin', { body: pin });
    fake.answer('simkl', 'GET /oauth/pin/PIN42', answer);
    const flow = new SignInFlow(simklSignIn(service), (state) => states.push(state));
    await flow.begin();
    await pollRound(flow, 5, ['simkl', 'GET /oauth/pin/PIN42'], 1);
    expect(flow.state).toEqual({ phase: 'error', error, expired: false });
    expect(useSettingsStore.getState().simklEnabled).toBe(false);
  });

  it('refuses an answer without a code with its own text', async () => {
    fake.answer('simkl', 'GET /oauth/pin', { body: { expires_in: 900 } });
    const flow = new SignInFlow(simklSignIn(service), (state) => states.push(state));
    await flow.begin();
    expect(flow.state).toMatchObject({ phase: 'error', error: { key: 'settings:simkl.missingUserCode' } });
  });
});
