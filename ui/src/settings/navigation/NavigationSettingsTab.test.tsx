// Settings > Navigation inside the settings overlay: the boxes follow the
// hidden lists the title bar and the guide draw from, a change reaches both
// that store and the settings, and a search result opens its sub-tab.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useUIStore } from '../../common/uiStore';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';
import { withShown } from './navigationItems';

const settingsAtStart = useSettingsStore.getState();
const uiAtStart = useUIStore.getState();
let storage: FakeStorage;

beforeEach(() => {
  useSettingsStore.setState(settingsAtStart, true);
  useUIStore.setState(uiAtStart, true);
  storage = installFakeStorage({ v3DefaultMigrated: true });
});
afterEach(() => {
  cleanup();
  storage.remove();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function openTab() {
  render(<SettingsPanel onClose={vi.fn()} initialTab="navigation" />);
  await settle();
  return screen.getByRole('region', { name: 'Navigation' });
}

const box = (tab: HTMLElement, name: string) => within(tab).getByRole('checkbox', { name }) as HTMLInputElement;

describe('the hidden lists', () => {
  it.each([
    [[], 'sports', false, ['sports']],
    [['movies'], 'sports', false, ['movies', 'sports']],
    [['movies', 'sports'], 'movies', true, ['sports']],
    [['sports'], 'sports', false, ['sports']],
  ])('%j with %s shown=%s becomes %j', (hidden, id, shown, next) => {
    expect(withShown(hidden, id, shown)).toEqual(next);
  });
});

describe('Settings > Navigation', () => {
  it.each([
    ['nothing stored: every button shows, so every box is ticked', [], true],
    ['Movies and Series hidden', ['movies', 'series'], false],
  ])('%s', async (_name, hidden, ticked) => {
    useUIStore.getState().setNavHiddenTabs(hidden);
    const tab = await openTab();
    for (const name of ['Movies', 'Series']) expect(box(tab, name).checked).toBe(ticked);
    expect(box(tab, 'Sports').checked).toBe(true);
  });

  it('unticking Sports hides it in the title bar store and the settings at once; ticking it shows it again', async () => {
    const tab = await openTab();
    fireEvent.click(box(tab, 'Sports'));
    await settle();
    expect(useUIStore.getState().navHiddenTabs).toEqual(['sports']);
    expect(storage.writes).toContainEqual({ navHiddenTabs: ['sports'] });
    expect(box(tab, 'Sports').checked).toBe(false);
    fireEvent.click(box(tab, 'Sports'));
    await settle();
    expect(useUIStore.getState().navHiddenTabs).toEqual([]);
    expect(storage.writes.at(-1)).toEqual({ navHiddenTabs: [] });
  });

  it('a search for the catch-up filter opens the EPG sub-tab, whose boxes hide guide buttons', async () => {
    await openTab();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'Catch-up Filter' } });
    const results = screen.getByRole('region', { name: 'Search settings...' });
    fireEvent.click(within(results).getByRole('button', { name: /Catch-up Filter Button/ }));
    await settle();
    const tab = screen.getByRole('region', { name: 'Navigation' });
    expect(within(tab).getByRole('tab', { name: 'EPG' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.click(box(tab, 'Catch-up Only Filter'));
    expect(useSettingsStore.getState().epgCatchupFilterEnabled).toBe(true);
    fireEvent.click(box(tab, 'EPG Editor'));
    await settle();
    expect(useUIStore.getState().epgHiddenButtons).toEqual(['epg-editor']);
    expect(storage.writes).toContainEqual({ epgHiddenButtons: ['epg-editor'] });
  });
});
