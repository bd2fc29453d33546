import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import i18next from 'i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useToastStore } from '../../shell/toastStore';
import { useUIStore } from '../../shell/uiStore';
import { useSettingsStore } from '../useSettingsStore';
import { installFakeStorage, type FakeStorage } from './__fixtures__/fakeStorage';
import { SETTINGS_SCREENS, SettingsPanel, type SettingsScreenProps } from './SettingsPanel';
import { SETTINGS_TABS } from './tabs';

const settingsAtStart = useSettingsStore.getState();
const uiAtStart = useUIStore.getState();
let storage: FakeStorage;

beforeEach(() => {
  storage = installFakeStorage({ v3DefaultMigrated: true });
  useSettingsStore.setState(settingsAtStart, true);
  useUIStore.setState(uiAtStart, true);
  useToastStore.setState({ toasts: [] });
  window.localStorage.clear();
});

afterEach(async () => {
  cleanup();
  storage.remove();
  delete SETTINGS_SCREENS.playback;
  delete SETTINGS_SCREENS.debug;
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
    fireEvent.click(screen.getByText('Jellyfin (Beta)'));
    expect(panel().getAttribute('data-tab')).toBe('jellyfin');
    expect(document.querySelector('.settings-content h3')!.textContent).toBe('Jellyfin (Beta)');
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
    act(() => useUIStore.setState({ nuvioHasUnsavedHomeLayout: true, nuvioTabSaveFn: save }));
    fireEvent.click(screen.getByText('Sources'));
    expect(panel().getAttribute('data-tab')).toBe('nuvio');
    expect(screen.getByText('Unsaved Changes')).toBeTruthy();
    expect(screen.getByText("Changes aren't saved, would you like to save homepage layout?")).toBeTruthy();
    fireEvent.click(screen.getByText('Discard Changes'));
    expect(panel().getAttribute('data-tab')).toBe('sources');
    expect(save).not.toHaveBeenCalled();
    expect(useUIStore.getState().nuvioHasUnsavedHomeLayout).toBe(false);
  });

  it('keeps the unsaved layout and the tab when the question is dismissed', async () => {
    const save = vi.fn();
    const { panel } = await open({ initialTab: 'nuvio' });
    act(() => useUIStore.setState({ nuvioHasUnsavedHomeLayout: true, nuvioTabSaveFn: save }));
    fireEvent.click(screen.getByText('Sources'));
    fireEvent.keyDown(screen.getByRole('alertdialog'), { key: 'Escape' });
    expect(screen.queryByText('Unsaved Changes')).toBeNull();
    expect(panel().getAttribute('data-tab')).toBe('nuvio');
    expect(save).not.toHaveBeenCalled();
    expect(useUIStore.getState().nuvioHasUnsavedHomeLayout).toBe(true);
  });

  it('stays on the Nuvio tab when saving the layout fails, and goes on when it works', async () => {
    const save = vi.fn().mockRejectedValueOnce(new Error('layout not saved')).mockResolvedValueOnce(undefined);
    const { panel, onClose } = await open({ initialTab: 'nuvio' });
    act(() => useUIStore.setState({ nuvioHasUnsavedHomeLayout: true, nuvioTabSaveFn: save }));
    fireEvent.click(screen.getByText('Debug'));
    await act(async () => fireEvent.click(screen.getByText('Save')));
    expect(panel().getAttribute('data-tab')).toBe('nuvio');
    expect(useUIStore.getState().nuvioHasUnsavedHomeLayout).toBe(true);
    fireEvent.click(document.querySelector('.settings-header .close-btn')!);
    await act(async () => fireEvent.click(screen.getByText('Save')));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(useUIStore.getState().nuvioHasUnsavedHomeLayout).toBe(false);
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

  it('shows the keyring banner only when secrets cannot go to the keyring', async () => {
    await open();
    expect(document.querySelector('.encryption-warning')).toBeNull();
    cleanup();
    storage.encryption = false;
    await open();
    const banner = document.querySelector('.encryption-warning')!.textContent!;
    expect(banner).toContain('key file in the data folder');
    expect(banner).not.toContain('without encryption');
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
