import { act, cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { useUIStore } from '../common/uiStore';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useTestDatabase } from '../data/testing/testDatabase';
import type { VodCategory } from './browse';
import { edgeState } from './SidebarShowButton';
import { DRAG_HINT_MS } from './SidebarDragHint';
import { VodCategorySidebar } from './VodCategorySidebar';

configure({ asyncUtilTimeout: 10_000 });
const h = useTestDatabase();
const NAMES = new Map([
  ['a', 'Alpha'],
  ['b', 'Beta'],
  ['g', 'Gamma'],
]);
const CATEGORIES: VodCategory[] = [
  { category_id: 'a1', source_id: 'a', name: 'Action', type: 'movie' },
  { category_id: 'a2', source_id: 'a', name: 'Drama', type: 'movie' },
  { category_id: 'a3', source_id: 'a', name: 'Western', type: 'movie' },
  { category_id: 'b1', source_id: 'b', name: 'News', type: 'movie' },
  { category_id: 'g1', source_id: 'g', name: 'Kids', type: 'movie' },
];

beforeEach(() => {
  h.t.connection.raw.exec(`INSERT INTO vodCategories (category_id, source_id, name, type) VALUES
    ('a1', 'a', 'Action', 'movie'), ('a2', 'a', 'Drama', 'movie'), ('a3', 'a', 'Western', 'movie')`);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function renderSidebar(onContextMenu = vi.fn(), props: Partial<Parameters<typeof VodCategorySidebar>[0]> = {}) {
  render(
    <VodCategorySidebar
      categories={CATEGORIES}
      selectedId="a1"
      onSelect={() => undefined}
      type="movie"
      onBack={() => undefined}
      searchQuery=""
      onSearchChange={() => undefined}
      onSearchSubmit={() => undefined}
      sourceNames={NAMES}
      onContextMenu={onContextMenu}
      {...props}
    />,
  );
}

const headers = () => screen.queryAllByRole('button', { expanded: true }).concat(screen.queryAllByRole('button', { expanded: false }));
const groupOrder = () =>
  [...document.querySelectorAll('.vod-sidebar-group-head .vod-sidebar-entry-name')].map((node) => node.textContent);
const header = (name: string) => headers().find((button) => button.textContent?.includes(name)) as HTMLElement;
const prefsRow = (key: string) =>
  (h.t.connection.raw.prepare('SELECT value FROM prefs WHERE key = ?').get(key) as { value: string } | undefined)?.value;

function drag(from: HTMLElement, to: HTMLElement, keys: { ctrlKey?: boolean } = {}) {
  fireEvent.mouseDown(from, { button: 0, clientX: 10, clientY: 10, ...keys });
  fireEvent.mouseMove(to, { clientX: 10, clientY: 90, ...keys });
  fireEvent.mouseUp(to, { clientX: 10, clientY: 90, ...keys });
}

describe('reordering the column', () => {
  it.each([
    ['None', {}, ['Beta', 'Gamma', 'Alpha']],
    ['Control', {}, ['Alpha', 'Beta', 'Gamma']],
    ['Control', { ctrlKey: true }, ['Beta', 'Gamma', 'Alpha']],
  ])('with the hotkey %s, a drag with %o leaves the sources as %o', async (hotkey, keys, order) => {
    useUIStore.setState({ sidebarDragHotkey: hotkey });
    renderSidebar();
    await waitFor(() => expect(groupOrder()).toEqual(['Alpha', 'Beta', 'Gamma']));
    drag(header('Alpha'), header('Gamma'), keys);
    expect(groupOrder()).toEqual(order);
    const moved = order[0] !== 'Alpha';
    await waitFor(() => expect(prefsRow('vod_sidebar_sources_order')).toBe(moved ? '{"movie":["b","g","a"]}' : undefined));
  });

  it.each([
    ['None', {}, [1, 2, 0]],
    ['Control', {}, [null, null, null]],
  ])('with the hotkey %s a plain drag of a category stores the orders %o', async (hotkey, keys, orders) => {
    useUIStore.setState({ sidebarDragHotkey: hotkey });
    renderSidebar();
    const western = await screen.findByRole('button', { name: 'Western' });
    drag(western, screen.getByRole('button', { name: 'Action' }), keys);
    await waitFor(() => {
      const rows = h.t.connection.raw.prepare("SELECT display_order FROM vodCategories WHERE source_id = 'a' ORDER BY category_id").all();
      expect(rows.map((r) => (r as { display_order: number | null }).display_order)).toEqual(orders);
    });
  });

  it.each([
    ['Control', { ctrlKey: true }, ['Alpha', 'Gamma', 'Beta']],
    ['Control', {}, ['Alpha', 'Beta', 'Gamma']],
    ['None', { altKey: true }, ['Alpha', 'Gamma', 'Beta']],
  ])('with the hotkey %s, ArrowUp with %o on a source leaves %o', async (hotkey, keys, order) => {
    useUIStore.setState({ sidebarDragHotkey: hotkey });
    renderSidebar();
    await waitFor(() => expect(groupOrder()).toEqual(['Alpha', 'Beta', 'Gamma']));
    fireEvent.keyDown(header('Gamma'), { key: 'ArrowUp', ...keys });
    expect(groupOrder()).toEqual(order);
  });

  it('a short press is a click, not a drag', async () => {
    useUIStore.setState({ sidebarDragHotkey: 'None' });
    renderSidebar();
    await waitFor(() => expect(groupOrder()).toEqual(['Alpha', 'Beta', 'Gamma']));
    const alpha = header('Alpha');
    fireEvent.mouseDown(alpha, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.mouseMove(header('Gamma'), { clientX: 12, clientY: 13 });
    fireEvent.mouseUp(header('Gamma'));
    expect(groupOrder()).toEqual(['Alpha', 'Beta', 'Gamma']);
  });

  it('a saved order that misses a source puts it after the listed ones, by name', async () => {
    h.t.connection.raw.exec(`INSERT INTO prefs (key, value) VALUES ('vod_sidebar_sources_order', '{"movie":["g"],"series":["a"]}')`);
    renderSidebar();
    await waitFor(() => expect(groupOrder()).toEqual(['Gamma', 'Alpha', 'Beta']));
  });

  it('the hint names the hotkey until it is dismissed, and stays dismissed', async () => {
    useUIStore.setState({ sidebarDragHotkey: 'Control' });
    renderSidebar();
    expect((await screen.findByRole('note')).textContent).toContain('Hold Ctrl to drag and reorder sources and categories');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss hint' }));
    expect(screen.queryByRole('note')).toBeNull();
    await waitFor(() => expect(prefsRow('vod_drag_hint_dismissed')).toBe('1'));
    cleanup();
    renderSidebar();
    await waitFor(() => expect(groupOrder()).toHaveLength(3));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(screen.queryByRole('note')).toBeNull();
  });

  it('the hint goes by itself after its time', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    useUIStore.setState({ sidebarDragHotkey: 'None' });
    renderSidebar();
    expect((await screen.findByRole('note')).textContent).toContain('Drag to reorder sources and categories');
    await act(async () => vi.advanceTimersByTime(DRAG_HINT_MS));
    expect(screen.queryByRole('note')).toBeNull();
    vi.useRealTimers();
    await waitFor(() => expect(prefsRow('vod_drag_hint_dismissed')).toBe('1'));
  });
});

describe('the column', () => {
  it('a right-click on a source header asks for its menu', async () => {
    const onContextMenu = vi.fn();
    renderSidebar(onContextMenu);
    await waitFor(() => expect(groupOrder()).toHaveLength(3));
    fireEvent.contextMenu(header('Beta'), { clientX: 30, clientY: 40 });
    expect(onContextMenu.mock.calls[0].slice(1)).toEqual(['b', 'Beta']);
  });

  it.each([
    [60, 500, { kind: 'none' }],
    [10, 300, { kind: 'button' }],
    [10, 700, { kind: 'button' }],
    [10, 200, { kind: 'marker', top: 185 }],
    [50, 900, { kind: 'marker', top: 885 }],
  ])('a hidden column at x %i, y %i of 1000 shows %o at the edge', (x, y, expected) => {
    expect(edgeState(x, y, 1000)).toEqual(expected);
  });
});

describe('the fixed entries', () => {
  const fixed = () => [...document.querySelectorAll('.vod-sidebar-fixed')].map((node) => node.textContent);
  afterEach(() => useSettingsStore.setState({ showVodFavorites: true, showVodAll: true }));

  it('come as Home, All, Favorites, Recent and Playlists, each but Home behind its switch', () => {
    const onSelect = vi.fn();
    renderSidebar(vi.fn(), { categories: [], selectedId: null, onSelect });
    expect(fixed()).toEqual(['Home', 'All Movies', 'Favorites', 'Recent', 'Playlists']);
    expect(screen.getByRole('button', { name: 'Home' }).getAttribute('aria-current')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Favorites' }));
    expect(onSelect).toHaveBeenLastCalledWith('favorites', 'Favorites');
    act(() => useSettingsStore.setState({ showVodFavorites: false, showVodAll: false, showVodPlaylists: false }));
    expect(fixed()).toEqual(['Home', 'Recent']);
  });
});
