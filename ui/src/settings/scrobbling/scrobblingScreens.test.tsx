// Settings > Trakt, Settings > Simkl and the Trakt catalogue dialog as drawn:
// the connect buttons follow the build's client values, the flows show their
// code and end with their texts against the fake services on 127.0.0.1, and
// the dialog writes the view's own keys and tells the views to reload.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useAddonsUI } from '../../addons';
import { settingsDefaults } from '../../common/settings/defaults';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useModalDialog } from '../../common/useModalDialog';
import { useFakeScrobbleServices } from '../../scrobble/__fixtures__/fakeScrobbleServices';
import { SimklSettingsScreen } from './SimklSettingsScreen';
import { TraktCatalogsDialog } from './TraktCatalogsDialog';
import { TraktSettingsScreen } from './TraktSettingsScreen';

const fake = useFakeScrobbleServices();

function Host({ Screen }: { Screen: (props: SettingsScreenProps) => React.ReactNode }) {
  const modal = useModalDialog();
  return (
    <>
      <Screen overlay={{} as SettingsScreenProps['overlay']} pendingSubTab={null} onSubTabShown={() => undefined} editSourceId={null} modal={modal} />
      <modal.ModalComponent />
    </>
  );
}

beforeEach(() => useSettingsStore.setState(settingsDefaults()));
afterEach(() => cleanup());

/** Lets the fakes answer and React draw, until `check` holds (the page's timers stand still meanwhile). */
async function shown(check: () => unknown, what: string): Promise<void> {
  const started = performance.now();
  for (;;) {
    await act(() => new Promise<void>((next) => setImmediate(next)));
    if (check()) return;
    if (performance.now() - started > 5_000) throw new Error(`timed out waiting for ${what}`);
  }
}

const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('the connect buttons', () => {
  it.each([
    ['Trakt', TraktSettingsScreen, 'Connect Trakt Account', 'Trakt credentials were not injected into this build.', 'VITE_TRAKT_CLIENT_ID'],
    ['Simkl', SimklSettingsScreen, 'Connect Simkl Account', 'Simkl credentials were not injected into this build.', 'VITE_SIMKL_CLIENT_ID'],
  ])('%s: disabled with a note without a client id, usable with one', (_, Screen, label, note, variable) => {
    // A build outside a test run: no endpoint moved here, no client value.
    Reflect.deleteProperty(window, '__SHELL_INTERNALS__');
    vi.stubEnv(variable, '');
    const view = render(<Host Screen={Screen} />);
    expect(button(label).disabled).toBe(true);
    screen.getByText(note);
    view.unmount();
    vi.stubEnv(variable, 'client-from-the-build');
    render(<Host Screen={Screen} />);
    expect(button(label).disabled).toBe(false);
    expect(screen.queryByText(note)).toBeNull();
  });
});

describe('the sign-in flows on screen', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] });
  });

  it('Trakt shows the code with its countdown, ends with the expired text on 410, and starts again', async () => {
    fake.answer('trakt', 'POST /oauth/device/code', { body: { device_code: 'dev-1', user_code: 'ABCD1234', verification_url: 'https://trakt.tv/activate', expires_in: 90, interval: 5 } });
    fake.answer('trakt', 'POST /oauth/device/token', { status: 410 });
    render(<Host Screen={TraktSettingsScreen} />);
    fireEvent.click(button('Connect Trakt Account'));
    await shown(() => screen.queryByText('ABCD1234') !== null, 'the code');
    screen.getByText('Waiting for verification... (1m 30s)');
    expect(screen.getByRole('link', { name: 'https://trakt.tv/activate' })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    await shown(() => screen.queryByRole('alert') !== null, 'the error');
    expect(screen.getByRole('alert').textContent).toBe('Code expired or request failed.');
    fireEvent.click(button('Try Again'));
    await shown(() => screen.queryByText('ABCD1234') !== null, 'the code again');
    fireEvent.click(button('Cancel Code Request'));
    expect(button('Connect Trakt Account').disabled).toBe(false);
  });

  it('Simkl connects: the success text for 2 seconds, then the connected view; disconnect asks first', async () => {
    fake.answer('simkl', 'GET /oauth/pin', { body: { user_code: 'PIN42', verification_url: 'https://simkl.com/pin', expires_in: 900, interval: 5 } });
    fake.answer('simkl', 'GET /oauth/pin/PIN42', { body: { result: 'OK', access_token: 'simkl-tok' } });
    render(<Host Screen={SimklSettingsScreen} />);
    fireEvent.click(button('Connect Simkl Account'));
    await shown(() => screen.queryByText('PIN42') !== null, 'the code');
    screen.getByText('Code expires in 15:00');
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    await shown(() => screen.queryByText('✓ Simkl account successfully connected!') !== null, 'the success');
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    expect(screen.getByRole('status').textContent).toBe('Connected');
    expect((screen.getByRole('switch', { name: 'Enable Live Scrobbling' }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(button('Disconnect Simkl Account'));
    const question = screen.getByRole('alertdialog');
    within(question).getByText('Are you sure you want to disconnect your Simkl account?');
    fireEvent.click(within(question).getByRole('button', { name: 'Confirm' }));
    await shown(() => screen.getByRole('status').textContent === 'Not Connected', 'the sign-out');
    expect(useSettingsStore.getState()).toMatchObject({ simklEnabled: false, simklAccessToken: null, simklScrobbleEnabled: false });
  });
});

describe('the Trakt catalogue dialog', () => {
  it('switches catalogues and lists on for its view, in the order switched, and tells the views', async () => {
    useSettingsStore.setState({ traktEnabled: true, traktAccessToken: 'acc-1', traktNuvioCatalogsEnabled: { watchlist: true } });
    fake.answer('trakt', 'GET /users/me/lists', { body: [{ name: 'Noir', ids: { trakt: 2, slug: 'noir' } }] });
    useAddonsUI.getState().setTraktCatalogRefreshToken(0);
    render(<TraktCatalogsDialog view="strem" onClose={() => undefined} />);
    const dialog = screen.getByRole('dialog', { name: 'Trakt Strem Catalogs' });
    screen.getByText('Click to fetch your Trakt custom lists. Loaded lists appear in the sections above.');
    fireEvent.click(within(dialog).getByRole('switch', { name: 'Trending Movies' }));
    fireEvent.click(within(dialog).getByRole('switch', { name: 'History' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Load My Lists' }));
    // A real request to the fake server: the deadline only guards against a hang, as
    // on two cores beside the other suites the answer took longer than 5 s.
    await waitFor(() => within(dialog).getByRole('switch', { name: 'Noir' }), { timeout: 30_000 });
    fireEvent.click(within(dialog).getByRole('switch', { name: 'Noir' }));
    const stored = useSettingsStore.getState();
    expect(stored.traktCatalogsEnabled).toEqual({ 'trending-movies': true, history: true });
    expect(stored.traktCatalogOrder).toEqual(['trending-movies', 'history', 'list-noir']);
    expect(stored.traktEnabledLists).toEqual([{ id: 'noir', name: 'Noir' }]);
    // The Nuvio view's rows are its own.
    expect(stored.traktNuvioCatalogsEnabled).toEqual({ watchlist: true });
    expect(useAddonsUI.getState().traktCatalogRefreshToken).toBeGreaterThan(0);
    // The enabled rows in their order, each with its handle; the arrow keys move them.
    const handles = () => within(dialog).getAllByRole('button', { name: /^Move / }).map((handle) => handle.getAttribute('aria-label'));
    expect(handles()).toEqual([
      'Move Trending Movies: drag, or press the up and down arrows',
      'Move History: drag, or press the up and down arrows',
      'Move Noir: drag, or press the up and down arrows',
    ]);
    fireEvent.keyDown(within(dialog).getByRole('button', { name: /^Move Noir/ }), { key: 'ArrowUp' });
    expect(useSettingsStore.getState().traktCatalogOrder).toEqual(['trending-movies', 'list-noir', 'history']);
  });
});
