// Settings > Metadata in the settings overlay, with the fake metadata and
// rating-poster services on 127.0.0.1 checking the keys.
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeMetadata, type FakeMetadata } from '../../../e2e/fake_metadata.mjs';
import '../../i18n/setup';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installLoopbackHttpPlugin } from '../../sources/testing/loopbackHttpPlugin';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';

// The keys are checked by real requests to the fake services: allow for a loaded machine.
configure({ asyncUtilTimeout: 5_000 });

const TOKEN = 'good-token';
const settingsAtStart = useSettingsStore.getState();
let service: FakeMetadata;
let storage: FakeStorage | null;
let plugin: ReturnType<typeof installLoopbackHttpPlugin>;

beforeAll(async () => {
  service = await startFakeMetadata({ token: TOKEN, rpdbKeys: ['t1-basic', 't2-plus'] });
});
afterAll(() => service?.stop());
beforeEach(() => {
  useSettingsStore.setState(settingsAtStart, true);
  plugin = installLoopbackHttpPlugin();
  window.__SHELL_INTERNALS__!.metadata = { testEndpoints: { metadata: service.url, rpdb: service.rpdbUrl } } as never;
});
afterEach(() => {
  cleanup();
  storage?.remove();
  storage = null;
  plugin.uninstall();
});

async function open(stored: Record<string, unknown> = {}, subTab: string | null = null, withStorage = true) {
  storage = withStorage ? installFakeStorage({ v3DefaultMigrated: true, ...stored }) : null;
  useSettingsStore.setState(stored);
  render(<SettingsPanel onClose={() => undefined} initialTab="metadata" pendingSubTabFromParent={subTab} />);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

const keyField = (name: RegExp) => screen.getByLabelText(name, { selector: 'input' }) as HTMLInputElement;
const saveButton = () => screen.getByRole('button', { name: /^(Save|Validating\.\.\.|Valid|Invalid)$/ }) as HTMLButtonElement;
const written = (key: string) => storage!.writes.filter((patch) => key in patch).map((patch) => patch[key]);

describe('the TMDB sub-tab', () => {
  it('saves a token the service accepts, refuses a wrong one with what to do, and opens the catalogues only for a valid token', async () => {
    await open();
    expect(screen.getByRole('tab', { name: 'TMDB' }).getAttribute('aria-selected')).toBe('true');
    expect(keyField(/Access Token/).type).toBe('password');
    expect(screen.getByText(/Requires a valid TMDB Access Token/)).toBeTruthy();

    fireEvent.change(keyField(/Access Token/), { target: { value: 'wrong-token' } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(saveButton().textContent).toBe('Invalid'));
    expect(screen.getByRole('alert').textContent).toMatch(/did not accept this access token/);
    expect(written('tmdbApiKey')).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'Show key' }));
    expect(keyField(/Access Token/).type).toBe('text');
    fireEvent.change(keyField(/Access Token/), { target: { value: `  ${TOKEN} ` } });
    fireEvent.keyDown(keyField(/Access Token/), { key: 'Enter' });
    await waitFor(() => expect(saveButton().textContent).toBe('Valid'));
    expect(written('tmdbApiKey')).toEqual([TOKEN]);
    expect(useSettingsStore.getState().tmdbApiKey).toBe(TOKEN);
    // The token travelled in the header of the configuration call only.
    expect(service.seen.filter((r) => r.path === '/configuration').map((r) => r.authorization)).toEqual(['Bearer wrong-token', `Bearer ${TOKEN}`]);
    expect(plugin.urls.some((url) => url.includes(TOKEN))).toBe(false);

    // The catalogues: switches, and the services, which follow the table's order.
    fireEvent.click(screen.getByRole('checkbox', { name: 'Hulu' }));
    expect(written('enabledStreamingServices').at(-1)).toEqual(['netflix', 'disney', 'prime', 'apple', 'max', 'paramount', 'peacock']);
    fireEvent.click(screen.getByRole('switch', { name: 'Stremio streaming catalogs' }));
    fireEvent.click(screen.getByRole('switch', { name: 'Nuvio streaming catalogs' }));
    expect(written('streamingCatalogsEnabled')).toEqual([false]);
    expect((screen.getByRole('checkbox', { name: 'Netflix' }) as HTMLInputElement).disabled).toBe(true);

    // Saving an empty token turns the service off without asking it.
    const asked = service.seen.length;
    fireEvent.change(keyField(/Access Token/), { target: { value: '' } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(written('tmdbApiKey')).toEqual([TOKEN, '']));
    expect(service.seen).toHaveLength(asked);
    expect(screen.getByText(/Requires a valid TMDB Access Token/)).toBeTruthy();
  });

  it('saves the metadata language', async () => {
    await open({ tmdbApiKey: TOKEN, tmdbLanguage: 'en-US' });
    const language = screen.getByLabelText(/Metadata language/) as HTMLSelectElement;
    expect(language.options).toHaveLength(38);
    fireEvent.change(language, { target: { value: 'pt-BR' } });
    expect(written('tmdbLanguage')).toEqual(['pt-BR']);
    expect(language.value).toBe('pt-BR');
  });

  it('cannot save without the settings bridge', async () => {
    await open({}, null, false);
    expect(saveButton().disabled).toBe(true);
  });
});

describe('the RPDB sub-tab', () => {
  it('opens from its sub-tab, shows the tier of a valid key, and allows backdrops from tier 2', async () => {
    await open({}, 'rpdb');
    expect(screen.getByRole('tab', { name: 'RPDB' }).getAttribute('aria-selected')).toBe('true');
    const backdrops = () => screen.getByRole('switch', { name: 'Use RPDB backdrop images' }) as HTMLInputElement;
    expect(backdrops().disabled).toBe(true);
    expect(screen.getByText('Backdrops require a Tier 2+ subscription')).toBeTruthy();

    fireEvent.change(keyField(/API Key/), { target: { value: 't2-unknown' } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(saveButton().textContent).toBe('Invalid'));
    expect(written('posterDbApiKey')).toEqual([]);

    fireEvent.change(keyField(/API Key/), { target: { value: 't1-basic' } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(screen.getByText('Tier 1')).toBeTruthy());
    expect(backdrops().disabled).toBe(true);

    fireEvent.change(keyField(/API Key/), { target: { value: 't2-plus' } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(screen.getByText('Tier 2')).toBeTruthy());
    expect(backdrops().disabled).toBe(false);
    fireEvent.click(backdrops());
    expect(written('rpdbBackdropsEnabled')).toEqual([true]);
    expect(written('posterDbApiKey')).toEqual(['t1-basic', 't2-plus']);
  });
});
