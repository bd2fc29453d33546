import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import i18next from 'i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useToastStore } from '../../common/toastStore';
import { useAddonsUI } from '../../addons/uiStore';
import { useKeyringNotice } from '../security/SecretsPlace';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installFakeStorage, type FakeStorage } from './__fixtures__/fakeStorage';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { SETTINGS_SCREENS, SettingsPanel } from './SettingsPanel';
import { SETTINGS_TABS } from './tabs';

const settingsAtStart = useSettingsStore.getState();
const uiAtStart = useAddonsUI.getState();
const screensAtStart = { ...SETTINGS_SCREENS };
let storage: FakeStorage;

beforeEach(() => {
  storage = installFakeStorage({ v3DefaultMigrated: true });
  useSettingsStore.setState(settingsAtStart, true);
  useAddonsUI.setState(uiAtStart, true);
  useToastStore.setState({ toasts: [] });
  useKeyringNotice.setState({ dismissed: false });
  window.localStorage.clear();
});

afterEach(async () => {
  cleanup();
  storage.remove();
  delete SETTINGS_SCREENS.playback;
  Object.assign(SETTINGS_SCREENS, screensAtStart);
  await i18next.changeLanguage('en');
});

async function open(props: Partial<Parameters<typeof SettingsPanel>[0]> = {}) {
  const onClose = vi.fn();
  const view = render(<SettingsPanel onClose={onClose} {...props} />);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  const panel = () => document.querySelector('.settings-panel') as HTMLElement;
  const search = () => document.querySelector('.settings-search-input') as HTMLInputElement;
  const type = (text: string) => fireEvent.change(search(), { target: { value: text } });
  return { ...view, onClose, panel, search, type };
}

describe('settings overlay', () => {
  it('opens on Sources with the 24 tabs in order, each tab showing its title until its screen exists', async () => {
    const { panel } = await open();
    expect(panel().getAttribute('data-tab')).toBe('sources');
    const items = [...document.querySelectorAll('.settings-sidebar .settings-nav .settings-nav-item')];
    expect(items.map((item) => item.getAttribute('data-key'))).toEqual([...SETTINGS_TABS]);
    expect(items[0].classList.contains('active')).toBe(true);
    expect(items.map((item) => item.textContent)).toContain('Subtitles & Audio');
    fireEvent.click(document.querySelector('.settings-nav-item[data-key="nuvio"]')!);
    expect(panel().getAttribute('data-tab')).toBe('nuvio');
    expect(document.querySelector('.settings-content h3')!.textContent).toBe('Nuvio');
    expect(document.querySelector('.settings-content :is(input, select, button)')).toBeNull();
  });

  it('marks the query in labels, not in description-only hits, and shows a query as text', async () => {
    const { type } = await open();
    type('epg');
    const marks = [...document.querySelectorAll('.settings-search-highlight')].map((mark) => mark.textContent);
    expect(marks).toContain('EPG');
    expect(document.querySelectorAll('.settings-search-group-label')[0].textContent).toBe('Sources');

    type('shade');
    const hit = document.querySelector('.settings-search-item[data-id="epg-darken-current"]')!;
    expect(hit.querySelector('.settings-search-highlight')).toBeNull();
    expect(hit.querySelector('.settings-search-item-desc')!.textContent).toContain('Shade');

    type('<b>');
    expect(document.querySelector('.settings-search-results b')).toBeNull();
    expect(document.querySelectorAll('.settings-search-item')).toHaveLength(0);
    expect(document.querySelector('.settings-search-empty')).not.toBeNull();

    type('   ');
    expect(document.querySelector('.settings-search-results')).toBeNull();
  });

  it('shows the translated label of the language entry', async () => {
    i18next.addResourceBundle('de', 'settings', { languageLabel: 'Sprache' }, true, true);
    await act(() => i18next.changeLanguage('de'));
    const { type } = await open();
    type('language');
    const labels = [...document.querySelectorAll('.settings-search-item-label')].map((label) => label.textContent);
    expect(labels).toHaveLength(3);
    expect(labels[2]).toBe('Sprache');
  });

  it('opens a chosen result on its tab and sub-tab, and clears the search', async () => {
    SETTINGS_SCREENS.playback = ({ pendingSubTab }: SettingsScreenProps) => <p data-sub-tab={pendingSubTab ?? ''} />;
    const { panel, type, search } = await open();
    type('retry');
    fireEvent.click(document.querySelector('.settings-search-item[data-id="max-retry-attempts"]')!);
    expect(panel().getAttribute('data-tab')).toBe('playback');
    expect(document.querySelector('[data-sub-tab]')!.getAttribute('data-sub-tab')).toBe('reconnect');
    expect(search().value).toBe('');
    expect(document.querySelector('.settings-search-results')).toBeNull();
  });

  it('empties the search on Escape before closing, and on a press outside it', async () => {
    const { type, search, onClose } = await open();
    type('proxy');
    fireEvent.keyDown(search(), { key: 'Escape' });
    expect(search().value).toBe('');
    expect(onClose).not.toHaveBeenCalled();
    type('proxy');
    fireEvent.mouseDown(document.querySelector('.settings-content')!);
    expect(search().value).toBe('');
    fireEvent.keyDown(search(), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('asks before leaving the Nuvio tab with an unsaved home layout; Discard switches without saving', async () => {
    const save = vi.fn();
    const { panel } = await open({ initialTab: 'nuvio' });
    act(() => useAddonsUI.setState({ nuvioHasUnsavedHomeLayout: true, nuvioTabSaveFn: save }));
    fireEvent.click(screen.getByText('Sources'));
    expect(panel().getAttribute('data-tab')).toBe('nuvio');
    expect(screen.getByText('Unsaved Changes')).toBeTruthy();
    expect(screen.getByText("Changes aren't saved, would you like to save homepage layout?")).toBeTruthy();
    fireEvent.click(screen.getByText('Discard Changes'));
    expect(panel().getAttribute('data-tab')).toBe('sources');
    expect(save).not.toHaveBeenCalled();
    expect(useAddonsUI.getState().nuvioHasUnsavedHomeLayout).toBe(false);
  });

  it('keeps the unsaved layout and the tab when the question is dismissed', async () => {
    const save = vi.fn();
    const { panel } = await open({ initialTab: 'nuvio' });
    act(() => useAddonsUI.setState({ nuvioHasUnsavedHomeLayout: true, nuvioTabSaveFn: save }));
    fireEvent.click(screen.getByText('Sources'));
    fireEvent.keyDown(screen.getByRole('alertdialog'), { key: 'Escape' });
    expect(screen.queryByText('Unsaved Changes')).toBeNull();
    expect(panel().getAttribute('data-tab')).toBe('nuvio');
    expect(save).not.toHaveBeenCalled();
    expect(useAddonsUI.getState().nuvioHasUnsavedHomeLayout).toBe(true);
  });

  it('stays on the Nuvio tab when saving the layout fails, and goes on when it works', async () => {
    const save = vi.fn().mockRejectedValueOnce(new Error('layout not saved')).mockResolvedValueOnce(undefined);
    const { panel, onClose } = await open({ initialTab: 'nuvio' });
    act(() => useAddonsUI.setState({ nuvioHasUnsavedHomeLayout: true, nuvioTabSaveFn: save }));
    fireEvent.click(screen.getByText('Debug'));
    await act(async () => fireEvent.click(screen.getByText('Save')));
    expect(panel().getAttribute('data-tab')).toBe('nuvio');
    expect(useAddonsUI.getState().nuvioHasUnsavedHomeLayout).toBe(true);
    fireEvent.click(document.querySelector('.settings-header .close-btn')!);
    await act(async () => fireEvent.click(screen.getByText('Save')));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(useAddonsUI.getState().nuvioHasUnsavedHomeLayout).toBe(false);
  });

  it('writes the interface migration once when the settings never had it', async () => {
    storage.stored = {};
    await open();
    await waitFor(() => expect(storage.writes).toEqual([{ modernUiEnabled: 'v3', v3DefaultMigrated: true }]));
    expect(useSettingsStore.getState().modernUiEnabled).toBe('v3');
  });

  it('names the setting a refused write lost, keeping the value shown', async () => {
    SETTINGS_SCREENS.debug = ({ overlay }: SettingsScreenProps) => (
      <button type="button" onClick={() => overlay.change('logRetentionDays', 30)}>
        {String(overlay.values.logRetentionDays)}
      </button>
    );
    await open({ initialTab: 'debug' });
    storage.failWith = new Error('disk full');
    await act(async () => fireEvent.click(screen.getByText('7')));
    expect(screen.getByText('30')).toBeTruthy();
    const messages = useToastStore.getState().toasts.map((toast) => toast.message);
    expect(messages).toHaveLength(1);
    expect(messages).toEqual(['Could not save setting: Log Retention']);
  });

  it('names the key file once a run in a notice that closes, and always in the Security tab', async () => {
    storage.encryption = false;
    const notice = () => document.querySelector('.encryption-warning');
    const status = () => document.querySelector('.security-secrets');
    const keyFile =
      'Saved passwords and tokens are protected with a key file in the data folder, as the system keyring is not available.';
    await open();
    expect(notice()!.textContent).toContain(keyFile);
    expect(document.body.textContent).not.toContain('without encryption');
    // The Security tab says it itself, once.
    fireEvent.click(screen.getByText('Security'));
    expect(notice()).toBeNull();
    expect(status()!.textContent).toContain(keyFile);
    fireEvent.click(screen.getByText('Sources'));
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(notice()).toBeNull();
    // Closed for the rest of the run, not only for this opening.
    cleanup();
    await open();
    expect(notice()).toBeNull();
    expect(storage.writes).toEqual([]);
    fireEvent.click(screen.getByText('Security'));
    expect(status()!.textContent).toContain(keyFile);
  });

  it('with the key in the keyring shows no notice and says so in the Security tab', async () => {
    await open({ initialTab: 'security' });
    expect(document.querySelector('.encryption-warning')).toBeNull();
    expect(document.querySelector('.security-secrets')!.textContent).toBe(
      'Saved passwords and tokens are protected with a key kept in the system keyring.',
    );
    expect(document.body.textContent).not.toContain('key file');
  });

  it('opens the Security tab at the switch from the search result for "LAN", the switch focused', async () => {
    const { panel, type, search } = await open();
    type('LAN');
    const results = [...document.querySelectorAll('.settings-search-item')].map((item) => item.getAttribute('data-id'));
    expect(results[0]).toBe('allow-lan-sources');
    expect(document.querySelectorAll('.settings-search-group-label')[0].textContent).toBe('Security');
    fireEvent.click(document.querySelector('.settings-search-item[data-id="allow-lan-sources"]')!);
    expect(panel().getAttribute('data-tab')).toBe('security');
    const lan = screen.getByRole('switch', { name: /Allow local network sources/ });
    expect(document.activeElement).toBe(lan);
    expect(lan.closest('.security-setting')!.classList.contains('security-setting--sent-to')).toBe(true);
    // The same result again, after the focus moved on, focuses the switch again.
    search().focus();
    type('local network');
    fireEvent.click(document.querySelector('.settings-search-item[data-id="allow-lan-sources"]')!);
    expect(document.activeElement).toBe(lan);
  });

  it('goes to the switch when the shell points the open overlay at it, and on opening there', async () => {
    const taken = vi.fn();
    const props = { onClose: vi.fn(), onPendingSubTabTaken: taken };
    const { panel, rerender, search } = await open({ initialTab: 'sources' });
    expect(document.activeElement).toBe(search());
    rerender(<SettingsPanel {...props} initialTab="security" pendingSubTabFromParent="allow-lan-sources" />);
    expect(panel().getAttribute('data-tab')).toBe('security');
    expect(document.activeElement).toBe(screen.getByRole('switch', { name: /Allow local network sources/ }));
    expect(taken).toHaveBeenCalledTimes(1);

    // Asked again while the Security tab is shown (the shell cleared its request in between).
    search().focus();
    rerender(<SettingsPanel {...props} initialTab="security" pendingSubTabFromParent={null} />);
    rerender(<SettingsPanel {...props} initialTab="security" pendingSubTabFromParent="allow-lan-sources" />);
    expect(document.activeElement).toBe(screen.getByRole('switch', { name: /Allow local network sources/ }));
    expect(taken).toHaveBeenCalledTimes(2);

    cleanup();
    await open({ initialTab: 'security', pendingSubTabFromParent: 'allow-lan-sources' });
    expect(document.activeElement).toBe(screen.getByRole('switch', { name: /Allow local network sources/ }));
  });

  it('names the one language there is instead of offering a list, keeping a stored language without a table', async () => {
    useSettingsStore.setState({ language: 'de' });
    await open();
    expect(document.querySelector('.settings-header select')).toBeNull();
    expect(document.querySelector('.settings-language-current')!.textContent).toBe('LanguageEnglish');
    expect(screen.getByText('Sources')).toBeTruthy();
    expect(useSettingsStore.getState().language).toBe('de');
    expect(storage.writes).toEqual([]);
  });

  it('keeps the full-screen choice for the next opening', async () => {
    const { panel } = await open();
    fireEvent.click(document.querySelector('.settings-fullscreen-btn')!);
    expect(panel().classList.contains('settings-panel--fullscreen')).toBe(true);
    expect(window.localStorage.getItem('settings_fullscreen')).toBe('true');
    cleanup();
    const again = await open();
    expect(again.panel().classList.contains('settings-panel--fullscreen')).toBe(true);
    expect(document.querySelector('.settings-overlay--fullscreen')).not.toBeNull();
  });

  it('opens with the defaults and writes nothing without the bridge objects', async () => {
    storage.remove();
    const { panel } = await open();
    expect(panel().getAttribute('data-tab')).toBe('sources');
    expect(document.querySelector('.encryption-warning')).toBeNull();
  });
});
