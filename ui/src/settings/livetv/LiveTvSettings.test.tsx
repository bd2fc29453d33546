import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import type { OverlayState } from '../../common/settings/settingsScreen';
import { defaultOverlayValues, type OverlayValues } from '../../common/settings/overlayValues';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useUIStore } from '../../common/uiStore';
import { LiveTvSettings } from './LiveTvSettings';
import { defaultCategoryLabel } from './defaultCategory';
import { cacheUsagePercent, formatCacheBytes } from './logoCacheFigures';

const settingsAtStart = useSettingsStore.getState();
const uiAtStart = useUIStore.getState();
let changes: [string, unknown][];

beforeEach(() => {
  useSettingsStore.setState(settingsAtStart, true);
  useUIStore.setState(uiAtStart, true);
  window.localStorage.clear();
  changes = [];
});

afterEach(() => {
  cleanup();
  delete (window as { openChannelProbe?: unknown }).openChannelProbe;
  window.localStorage.clear();
});

function Harness({ start, subTab }: { start: Partial<OverlayValues>; subTab: string }) {
  const [values, setValues] = useState<OverlayValues>(() => ({ ...defaultOverlayValues(), modernUiEnabled: 'v3', ...start }));
  const overlay: OverlayState = {
    values,
    sources: [{ id: 'src-1', name: 'Home IPTV', type: 'xtream' }],
    secretKeyHome: 'keyring',
    change: (key, value) => {
      changes.push([key, value]);
      setValues((current) => ({ ...current, [key]: value }));
    },
    changeInterfaceGroup: () => undefined,
    reloadSources: async () => undefined,
    notSavedText: (key) => key,
  };
  return <LiveTvSettings overlay={overlay} pendingSubTab={subTab} onSubTabShown={() => undefined} />;
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function open(subTab: string, start: Partial<OverlayValues> = {}) {
  render(<Harness start={start} subTab={subTab} />);
  await settle();
}

const written = (key: string) => changes.filter(([k]) => k === key).map(([, v]) => v);
const slider = (name: RegExp) => screen.getByRole('slider', { name }) as HTMLInputElement;
const select = (name: RegExp) => screen.getByRole('combobox', { name }) as HTMLSelectElement;

describe('Settings > LiveTV sub-tabs', () => {
  it('lists the eight sub-tabs in order and opens the one asked for', async () => {
    await open('widgets');
    const names = screen.getAllByRole('tab').map((tab) => tab.textContent);
    expect(names).toEqual(['EPG Grid', 'Logo Settings', 'Font Sizes', 'Sort & Channels', 'Search & Filters', 'Live View & Player', 'Widgets & Scales', '⭐ Favorites']);
    expect(screen.getByRole('tab', { name: 'Widgets & Scales' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.click(screen.getByRole('tab', { name: 'Live View & Player' }));
    expect(screen.getByRole('heading', { name: 'Channel Information Overlay' })).toBeTruthy();
  });

  it.each([
    ['epg', /Title font size/, '16', 'epgTitleFontSize', 16],
    ['epg', /Title font size/, '64', 'epgTitleFontSize', 64],
    ['epg', /Body text font size/, '10', 'epgBodyFontSize', 10],
    ['logos', /Logo size/, '20', 'channelLogoSize', 20],
    ['logos', /Logo size/, '64', 'channelLogoSize', 64],
    ['font-size', /Channel name size/, '8', 'channelFontSize', 8],
    ['font-size', /Source name size/, '24', 'sourceFontSize', 24],
    ['widgets', /Widget scale/, '400', 'widgetScale', 4],
    ['widgets', /Widget scale/, '50', 'widgetScale', 0.5],
    ['widgets', /Scores bar scale/, '150', 'sportsScale', 1.5],
  ])('on %s the slider %s at %s writes %s as %d', async (subTab, name, raw, key, value) => {
    await open(subTab);
    fireEvent.change(slider(name), { target: { value: raw } });
    expect(written(key)).toEqual([value]);
  });

  it('writes the background opacities as fractions between 0.05 and 0.95', async () => {
    await open('widgets');
    const [widget, sports] = screen.getAllByRole('slider', { name: /Background opacity/ }) as HTMLInputElement[];
    fireEvent.change(widget, { target: { value: '5' } });
    fireEvent.change(sports, { target: { value: '95' } });
    expect(written('widgetBgOpacity')).toEqual([0.05]);
    expect(written('sportsBgOpacity')).toEqual([0.95]);
  });

  it('stores the visible hours as "auto" or a number of hours, and tells the open guide', async () => {
    await open('epg');
    fireEvent.change(select(/Visible hours/), { target: { value: '10' } });
    fireEvent.change(select(/Visible hours/), { target: { value: '2' } });
    fireEvent.change(select(/Visible hours/), { target: { value: 'auto' } });
    expect(written('epgVisibleHours')).toEqual([10, 2, 'auto']);
    expect(useUIStore.getState().epgVisibleHours).toBe('auto');
  });

  it('keeps a typed percentage in its range and ignores a non-number', async () => {
    await open('epg');
    const height = screen.getByRole('textbox', { name: /Overlay height/ });
    fireEvent.change(height, { target: { value: 'abc' } });
    fireEvent.change(height, { target: { value: '10' } });
    fireEvent.change(height, { target: { value: '80' } });
    expect(written('transparentGuideHeight')).toEqual([25, 80]);
  });

  it('writes every bitrate switch of the table under its own key', async () => {
    await open('epg');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Search results Average audio bitrate' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'EPG Average video bitrate' }));
    expect(changes).toEqual([
      ['epgMetadataBadgeAudioBitrateSearch', true],
      ['epgMetadataBadgeBitrate', true],
    ]);
  });

  it('stores the chosen maximum of search results as an integer', async () => {
    await open('search');
    fireEvent.change(select(/Max search results/), { target: { value: '2000' } });
    expect(written('maxSearchResults')).toEqual([2000]);
    expect(select(/Max search results/).value).toBe('2000');
  });

  it('writes the widget defaults with "Reset to Defaults"', async () => {
    await open('widgets', { widgetScale: 2, widgetBgOpacity: 0.2, sportsScale: 1.5, sportsBgOpacity: 0.3 });
    const [widgets, sports] = screen.getAllByRole('button', { name: 'Reset to Defaults' });
    fireEvent.click(widgets);
    fireEvent.click(sports);
    expect(changes).toEqual([
      ['widgetScale', 1],
      ['widgetBgOpacity', 0.55],
      ['sportsScale', 1],
      ['sportsBgOpacity', 0.7],
    ]);
  });
});

describe('Settings > LiveTV and the interface design', () => {
  it.each([
    ['v3', true, [['channelFontSize', 12], ['categoryFontSize', 13], ['sourceFontSize', 12], ['epgProgramFontSize', 14]]],
    [false, false, [['channelFontSize', 14], ['categoryFontSize', 14], ['epgProgramFontSize', 14]]],
  ])('with the design %j the font reset writes its defaults', async (design, showsSource, reset) => {
    await open('font-size', { modernUiEnabled: design });
    expect(screen.queryByRole('slider', { name: /Source name size/ }) !== null).toBe(showsSource);
    fireEvent.click(screen.getByRole('button', { name: 'Reset to Default' }));
    expect(changes).toEqual(reset);
  });

  it('hides the bold typography and the darken-current switch with the current design', async () => {
    await open('epg', { modernUiEnabled: 'v3' });
    expect(screen.queryByText('Bold Typography')).toBeNull();
    expect(screen.queryByRole('switch', { name: 'Darken current program' })).toBeNull();
  });

  it('offers both with the classic design', async () => {
    await open('epg', { modernUiEnabled: false });
    fireEvent.click(screen.getByRole('switch', { name: 'Channel names' }));
    fireEvent.click(screen.getByRole('switch', { name: 'Darken current program' }));
    expect(changes).toEqual([
      ['epgBoldChannelNames', true],
      ['epgDarkenCurrent', true],
    ]);
  });
});

describe('Settings > LiveTV > Sort & Channels', () => {
  it('shows "Launch Channel Probe" only when the probe can be opened', async () => {
    await open('sort-order');
    expect(screen.queryByRole('button', { name: 'Launch Channel Probe' })).toBeNull();
    cleanup();
    const opener = vi.fn();
    (window as { openChannelProbe?: () => void }).openChannelProbe = opener;
    await open('sort-order');
    fireEvent.click(screen.getByRole('button', { name: 'Launch Channel Probe' }));
    expect(opener).toHaveBeenCalledOnce();
  });

  it('reorders the guide at once and stores the channel order', async () => {
    const updateSettings = vi.fn(async () => ({ success: true as const }));
    window.storage = { updateSettings } as unknown as typeof window.storage;
    try {
      await open('sort-order');
      fireEvent.change(screen.getAllByRole('combobox', { name: 'Sort order' })[0], { target: { value: 'alphabetical' } });
      expect(useUIStore.getState().channelSortOrder).toBe('alphabetical');
      expect(updateSettings).toHaveBeenCalledWith({ channelSortOrder: 'alphabetical' });
    } finally {
      delete window.storage;
    }
  });

  it.each([
    ['perSource', false],
    ['global', true],
    ['both', true],
  ])('with favourites %s the picker offers "Favorites": %s', async (mode, offered) => {
    await open('sort-order', { favoritesMode: mode });
    fireEvent.click(screen.getByRole('button', { name: 'Last Opened Category' }));
    const picker = screen.getByRole('dialog');
    expect(within(picker).queryByRole('button', { name: /^Favorites/ }) !== null).toBe(offered);
    fireEvent.click(within(picker).getByRole('button', { name: /^All Channels/ }));
    expect(written('defaultCategory')).toEqual(['__all__']);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('button', { name: 'All Channels' })).toBeTruthy();
  });

  it('says "No categories found" when the search matches nothing', async () => {
    await open('sort-order');
    fireEvent.click(screen.getByRole('button', { name: 'Last Opened Category' }));
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search categories…' }), { target: { value: 'zzzz' } });
    expect(screen.getByText('No categories found')).toBeTruthy();
  });
});

describe('the default category label', () => {
  const sources = [{ id: 's1', categories: [{ id: 'c1', name: 'Sports', alias: 'My Sports', count: 3 }, { id: 'c2', name: 'News', count: 1 }] }];
  const groups = [{ id: 'g1', name: 'Evening' }];
  it.each([
    ['__last__', { key: 'settings:livetv.channels.lastOpenedCategory' }],
    ['', { key: 'settings:livetv.channels.lastOpenedCategory' }],
    [undefined, { key: 'settings:livetv.channels.lastOpenedCategory' }],
    ['__recent__', { key: 'settings:livetv.channels.recentlyViewed' }],
    ['g1', { text: 'Evening' }],
    ['custom:g1', { text: 'Evening' }],
    ['c1', { text: 'My Sports' }],
    ['c2', { text: 'News' }],
    ['gone-category', { text: 'gone-category' }],
  ])('%j reads as %j', (current, label) => {
    expect(defaultCategoryLabel(current, sources, groups)).toEqual(label);
  });
});

describe('the logo cache figures', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [262_144_000, '250 MB'],
    [1_073_741_824, '1 GB'],
    [1_234_567, '1.18 MB'],
  ])('%d bytes read as %s', (bytes, text) => {
    expect(formatCacheBytes(bytes)).toBe(text);
  });

  it.each([
    [131_072_000, 250, 50],
    [500 * 1_048_576, 250, 100],
    [10, 0, null],
  ])('%d bytes of %d MB use %j percent', (bytes, limit, percent) => {
    expect(cacheUsagePercent(bytes, limit)).toBe(percent);
  });
});
