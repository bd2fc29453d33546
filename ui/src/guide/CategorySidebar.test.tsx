// The category strip on the real schema: dragging behind the drag modifier,
// and the plain tree after a crash of the virtualised one.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useUIStore } from '../common/uiStore';
import { useTestDatabase } from '../data/testing/testDatabase';
import { clearDbQueryCache } from '../data/useDbQuery';
import { CategorySidebar } from './CategorySidebar';
import { resetTreeChoiceForTests, treeCrash, VIRTUALIZED_CRASHED_KEY } from './SidebarTree';

// The virtualised tree throws while `broken.now` is set.
const broken = vi.hoisted(() => ({ now: false }));
vi.mock('../common/VirtualList', async (original) => {
  const actual = await original<typeof import('../common/VirtualList')>();
  return {
    ...actual,
    VirtualList: (props: Parameters<typeof actual.VirtualList>[0]) => {
      if (broken.now) throw new Error('measure failed');
      return <div>{props.items.map((item, index) => <div key={String(props.getKey?.(item, index) ?? index)}>{props.renderItem(item, index)}</div>)}</div>;
    },
  };
});

const h = useTestDatabase(() => {
  const category = h.t.connection.raw.prepare('INSERT INTO categories (category_id, source_id, category_name, display_order) VALUES (?, ?, ?, ?)');
  category.run('s1_news', 's1', 'News', 0);
  category.run('s1_sport', 's1', 'Sport', 1);
  category.run('s1_kids', 's1', 'Kids', 2);
});
const orders = () => (h.t.connection.raw.prepare("SELECT display_order FROM categories WHERE source_id = 's1' ORDER BY category_id").all() as { display_order: number }[])
  .map((r) => r.display_order);

beforeEach(() => {
  window.localStorage.clear();
  window.sessionStorage.clear();
  resetTreeChoiceForTests();
  clearDbQueryCache();
  broken.now = false;
  useSettingsStore.setState({ collapseSourceCategoriesOnStartup: false });
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Home', enabled: true }] }) } as never;
});
afterEach(cleanup);

const strip = () => render(<CategorySidebar selectedKey={null} onSelect={() => undefined} visible onClose={() => undefined} />);

function drag(from: HTMLElement, to: HTMLElement, keys: object) {
  fireEvent.mouseDown(from, { button: 0, clientX: 10, clientY: 10, ...keys });
  fireEvent.mouseMove(to, { clientX: 10, clientY: 90, ...keys });
  fireEvent.mouseUp(to, { clientX: 10, clientY: 90, ...keys });
}

describe('dragging categories', () => {
  it.each([
    ['Control', {}, [2, 0, 1]],
    ['Control', { ctrlKey: true }, [0, 1, 2]],
    ['None', {}, [0, 1, 2]],
  ])('with the hotkey %s a drag with %o leaves the orders (kids, news, sport) %o', async (hotkey, keys, expected) => {
    useUIStore.setState({ sidebarDragHotkey: hotkey });
    strip();
    const kids = await screen.findByRole('button', { name: /Kids/ });
    drag(kids, screen.getByRole('button', { name: /News/ }), keys);
    // A drop is written at once, or not at all: give a write the time to land.
    await new Promise((resolve) => setTimeout(resolve, 50));
    await waitFor(() => expect(orders()).toEqual(expected));
  });
});

it('the modifier with ArrowUp moves a source past the rows of the source above it', async () => {
  window.storage = {
    getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Home', enabled: true }, { id: 's2', name: 'Away', enabled: true }] }),
  } as never;
  h.t.connection.raw.prepare("INSERT INTO categories (category_id, source_id, category_name) VALUES ('s2_films', 's2', 'Films')").run();
  useUIStore.setState({ sidebarDragHotkey: 'Control' });
  strip();
  fireEvent.keyDown(await screen.findByRole('button', { name: /Away/ }), { key: 'ArrowUp', ctrlKey: true });
  await waitFor(() => expect(h.t.connection.raw.prepare("SELECT value FROM prefs WHERE key = 'sidebar_sources_order'").get()).toEqual({ value: '["s2","s1"]' }));
});

describe('the tree after a crash', () => {
  it('a throwing virtual tree sets the flag and reloads; the next mount shows the plain tree and clears the flag', async () => {
    const reload = vi.spyOn(treeCrash, 'reload').mockImplementation(() => undefined);
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    broken.now = true;
    strip();
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    expect(window.sessionStorage.getItem(VIRTUALIZED_CRASHED_KEY)).toBe('1');
    cleanup();
    // The reloaded page.
    resetTreeChoiceForTests();
    strip();
    expect(await screen.findByRole('button', { name: /Kids/ })).toBeTruthy();
    expect(document.querySelector('.sidebar-plain-tree')).not.toBeNull();
    expect(window.sessionStorage.getItem(VIRTUALIZED_CRASHED_KEY)).toBeNull();
    // And the one after tries the virtualised tree again.
    cleanup();
    resetTreeChoiceForTests();
    broken.now = false;
    strip();
    await screen.findByRole('button', { name: /Kids/ });
    expect(document.querySelector('.sidebar-plain-tree')).toBeNull();
    reload.mockRestore();
    quiet.mockRestore();
  });
});
