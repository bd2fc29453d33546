// Settings > Subtitles & Audio in the settings overlay, with the fake subtitle
// services on 127.0.0.1, a credential store kept in memory and a player that
// records the properties it is given.
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeSubtitles, type FakeSubtitles } from '../../../e2e/fake_subtitles.mjs';
import '../../i18n/setup';
import { defaultSubtitleSettings } from '../../common/settings/defaults';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useToastStore } from '../../common/toastStore';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';

// The waits end once the fake services have answered; their deadline only guards
// against a hang, as on a loaded machine an answer took longer than 5 s.
configure({ asyncUtilTimeout: 30_000 });

const NIGHT = 'lavfi=[acompressor=ratio=3:threshold=-20dB:attack=20:release=300:makeup=4dB],lavfi=[alimiter=limit=0.97]';
const settingsAtStart = useSettingsStore.getState();
let fake: FakeSubtitles;
let storage: FakeStorage | null = null;
let keyring: [string, string] | null;
let properties: [string, unknown][];

beforeAll(async () => {
  fake = await startFakeSubtitles();
});
afterAll(() => fake?.stop());
beforeEach(() => {
  useSettingsStore.setState(settingsAtStart, true);
  fake.requests.length = 0;
  useToastStore.setState({ toasts: [] });
  keyring = null;
  properties = [];
  window.__SHELL_INTERNALS__ = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      switch (cmd) {
        case 'save_opensubtitles_credentials':
          keyring = [String(args.username), String(args.password)];
          return null;
        case 'get_opensubtitles_credentials':
          return keyring;
        case 'delete_opensubtitles_credentials':
          keyring = null;
          return null;
        case 'mpv_set_property':
          properties.push([String(args.name), args.value]);
          return null;
        case 'mpv_get_property':
          if (args.name === 'audio-device-list') {
            return [
              { name: 'auto', description: 'Autoselect device' },
              { name: 'pulse/hdmi', description: 'HDMI Output' },
              { name: 'alsa/default' },
            ];
          }
          throw 'property unavailable';
        default:
          return null;
      }
    },
    transformCallback: () => 0,
    metadata: { testEndpoints: fake.endpoints },
  } as unknown as Window['__SHELL_INTERNALS__'];
});
afterEach(() => {
  cleanup();
  storage?.remove();
  storage = null;
});

async function open(subtitleSettings: Record<string, unknown> = {}, subTab: string | null = null) {
  const stored = { v3DefaultMigrated: true, subtitleSettings: { ...defaultSubtitleSettings(), ...subtitleSettings } };
  storage = installFakeStorage(stored);
  useSettingsStore.setState(stored);
  render(<SettingsPanel onClose={() => undefined} initialTab="subtitles" pendingSubTabFromParent={subTab} />);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

const subtitles = () => useSettingsStore.getState().subtitleSettings;
const providerSelect = () => screen.getByLabelText(/Preferred provider/) as HTMLSelectElement;
const optionTexts = () => [...providerSelect().options].map((option) => [option.textContent, option.disabled]);
const keyButton = () => screen.getByRole('button', { name: /^(Save|Validating\.\.\.|Valid|Invalid)$/ }) as HTMLButtonElement;

describe('the SubSource key', () => {
  it('is stored only once the service takes it; an empty key clears it and the provider shows "(Not configured)"', async () => {
    await open();
    expect(screen.getByRole('tab', { name: 'Subtitles' }).getAttribute('aria-selected')).toBe('true');
    expect(optionTexts()).toEqual([
      ['SubSource (Not configured)', false],
      ['OpenSubtitles (Requires Login)', true],
    ]);
    const field = screen.getByLabelText('API Key', { selector: 'input' }) as HTMLInputElement;
    expect(field.type).toBe('password');

    fireEvent.change(field, { target: { value: 'not-the-key' } });
    fireEvent.click(keyButton());
    await waitFor(() => expect(keyButton().textContent).toBe('Invalid'));
    expect(subtitles().subsourceApiKey).toBe('');

    fireEvent.change(field, { target: { value: ` ${fake.subsourceKey} ` } });
    expect(keyButton().textContent).toBe('Save');
    fireEvent.click(keyButton());
    await waitFor(() => expect(keyButton().textContent).toBe('Valid'));
    expect(subtitles().subsourceApiKey).toBe(fake.subsourceKey);
    expect(optionTexts()[0]).toEqual(['SubSource', false]);

    fireEvent.change(field, { target: { value: '' } });
    fireEvent.click(keyButton());
    await waitFor(() => expect(keyButton().textContent).toBe('Valid'));
    expect(subtitles().subsourceApiKey).toBe('');
    expect(optionTexts()[0]).toEqual(['SubSource (Not configured)', false]);
  });

  it('shows a stored key as valid when the tab opens', async () => {
    await open({ subsourceApiKey: 'kept-key' });
    expect(keyButton().textContent).toBe('Valid');
  });
});

describe('the OpenSubtitles account', () => {
  it('signs in, keeps the login in the credential store and the session in the settings, and drops an old stored password', async () => {
    await open({ openSubtitlesPassword: 'left-by-an-old-version' });
    const login = screen.getByRole('button', { name: 'Log In' }) as HTMLButtonElement;
    expect(login.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Username'), { target: { value: 'a' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'wrong' } });
    fireEvent.click(login);
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Invalid username/password'));
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'b' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(login);

    await screen.findByText('Logged in as a');
    expect(screen.getByText('Allowed downloads per day: 20')).toBeTruthy();
    expect(keyring).toEqual(['a', 'b']);
    expect(subtitles()).toMatchObject({ openSubtitlesUsername: 'a', openSubtitlesUser: { username: 'a', level: 'Sub leecher' } });
    expect(fake.tokens.has(subtitles().openSubtitlesToken)).toBe(true);
    expect(subtitles().openSubtitlesPassword).toBeUndefined();
    expect(optionTexts()[1]).toEqual(['OpenSubtitles', false]);

    fireEvent.change(providerSelect(), { target: { value: 'opensubtitles' } });
    expect(subtitles().preferredProvider).toBe('opensubtitles');
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['Invalid username/password', 'Logged in to OpenSubtitles as a', 'Default subtitle provider set to OpenSubtitles']);

    fireEvent.click(screen.getByRole('button', { name: 'Log Out' }));
    await screen.findByRole('button', { name: 'Log In' });
    expect(subtitles()).toMatchObject({ preferredProvider: 'subsource', openSubtitlesToken: '', openSubtitlesUsername: '', openSubtitlesUser: undefined });
    expect(keyring).toBeNull();
    await waitFor(() => expect(fake.requests.some((request) => request.method === 'DELETE' && request.path.endsWith('/logout'))).toBe(true));
    expect(providerSelect().value).toBe('subsource');
  });
});

describe('the audio sub-tab', () => {
  it('applies a profile to the player at once with the other audio settings, and lists the output devices', async () => {
    await open({ audioNormalize: false, audioMaxVolume: 150 }, 'audio');
    expect(screen.getByRole('tab', { name: 'Audio' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: /Night Mode/ }));
    expect(subtitles().audioProfile).toBe('night');
    await waitFor(() => expect(properties).toContainEqual(['af', NIGHT]));
    expect(properties).toContainEqual(['volume-max', 150]);
    expect(screen.getByRole('button', { name: /Night Mode/ }).getAttribute('aria-pressed')).toBe('true');

    const devices = await waitFor(() => {
      const select = screen.getByLabelText(/Output device/) as HTMLSelectElement;
      expect(select.options).toHaveLength(3);
      return select;
    });
    expect([...devices.options].map((option) => option.textContent)).toEqual(['Default (Autoselect)', 'HDMI Output', 'alsa/default']);
    fireEvent.change(devices, { target: { value: 'pulse/hdmi' } });
    expect(subtitles().audioDevice).toBe('pulse/hdmi');
    await waitFor(() => expect(properties).toContainEqual(['audio-device', 'pulse/hdmi']));
    expect(within(screen.getByRole('tabpanel')).getByLabelText(/Max volume/)).toBeTruthy();
  });
});
