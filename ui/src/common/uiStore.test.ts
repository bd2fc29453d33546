import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AddonsUIState } from '../addons/uiStore';
import type { SportsUIState } from '../sports/uiSlice';
import type { UIState } from './uiStore';

afterEach(() => {
  localStorage.clear();
  vi.resetModules();
  vi.restoreAllMocks();
});

async function freshStore(mirror?: Record<string, unknown>, extra: Record<string, string> = {}) {
  if (mirror !== undefined) localStorage.setItem('app-settings', JSON.stringify(mirror));
  for (const [key, value] of Object.entries(extra)) localStorage.setItem(key, value);
  vi.resetModules();
  // The page's interface state read as one: the shared store and the stores of
  // the add-on and sports screens, each answering for its own fields.
  const stores = [
    (await import('./uiStore')).useUIStore,
    (await import('../addons/uiStore')).useAddonsUI,
    (await import('../sports/uiSlice')).useSportsUI,
  ];
  return { getState: () => Object.assign({}, ...stores.map((store) => store.getState())) as UIState & AddonsUIState & SportsUIState };
}

describe('initial values from page storage', () => {
  it.each([
    ['no mirror', undefined, { epgView: 'traditional', epgThreeColumn: false, epgThreeColumnRowLayout: false }],
    ['an unknown guide view', { epgView: 'grid' }, { epgView: 'traditional', epgThreeColumn: false, epgThreeColumnRowLayout: false }],
    ['the alternate view', { epgView: 'alternate' }, { epgView: 'alternate', epgThreeColumn: false, epgThreeColumnRowLayout: false }],
    ['only the older three-column key', { epgSmarters: true }, { epgView: 'traditional', epgThreeColumn: true, epgThreeColumnRowLayout: false }],
    ['the new key winning over the older one', { epgThreeColumn: false, epgSmarters: true, epgThreeColumnRowLayout: true }, { epgView: 'traditional', epgThreeColumn: false, epgThreeColumnRowLayout: true }],
  ])('%s', async (_name, mirror, expected) => {
    const store = await freshStore(mirror);
    const { epgView, epgThreeColumn, epgThreeColumnRowLayout } = store.getState();
    expect({ epgView, epgThreeColumn, epgThreeColumnRowLayout }).toEqual(expected);
  });

  it('reads the drag hotkey and poster sizes, with defaults for missing or broken values', async () => {
    let store = await freshStore(undefined, { sidebar_drag_hotkey: 'Alt', stremioPosterSize: '180', nuvioPosterSize: 'big' });
    expect(store.getState()).toMatchObject({ sidebarDragHotkey: 'Alt', stremioPosterSize: 180, nuvioPosterSize: 150 });
    localStorage.clear();
    store = await freshStore();
    expect(store.getState()).toMatchObject({ sidebarDragHotkey: 'Control', stremioPosterSize: 150 });
  });
});

describe('stored setters', () => {
  it('writes the guide view into the mirror, keeping its other fields', async () => {
    const store = await freshStore({ theme: 'dark-cyan' });
    store.getState().setEpgView('alternate');
    expect(JSON.parse(localStorage.getItem('app-settings')!)).toEqual({ theme: 'dark-cyan', epgView: 'alternate' });
    store.getState().setStremioPosterSize(200);
    expect(localStorage.getItem('stremioPosterSize')).toBe('200');
  });

  it('still changes the store when page storage is full', async () => {
    const store = await freshStore();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    store.getState().setEpgView('alternate');
    store.getState().setSidebarDragHotkey('Shift');
    expect(store.getState()).toMatchObject({ epgView: 'alternate', sidebarDragHotkey: 'Shift' });
  });
});

describe('add-on screen history', () => {
  const meta = { id: 'tt1' };

  it('goes back through a detail and a person page to home', async () => {
    const store = await freshStore();
    const s = () => store.getState();
    s().stremioGoBack();
    expect(s().stremioHistory).toEqual([{ view: 'home' }]);
    s().stremioNavigate({ view: 'detail', meta });
    expect(s()).toMatchObject({ stremioView: 'detail', stremioActiveMeta: meta, stremioActivePersonId: null });
    s().stremioNavigate({ view: 'person', personId: 42 });
    expect(s()).toMatchObject({ stremioView: 'person', stremioActiveMeta: null, stremioActivePersonId: 42 });
    s().stremioGoBack();
    expect(s()).toMatchObject({ stremioView: 'detail', stremioActiveMeta: meta, stremioActivePersonId: null });
    s().stremioGoBack();
    expect(s()).toMatchObject({ stremioView: 'home', stremioActiveMeta: null, stremioActivePersonId: null });
    expect(s().stremioHistory).toEqual([{ view: 'home' }]);
  });

  it.each([
    ['a top-level page resets the history', 'library', [{ view: 'library' }], null],
    ['another page only changes the view', 'discover', 'unchanged', meta],
  ])('%s', async (_name, view, history, activeMeta) => {
    const store = await freshStore();
    store.getState().stremioNavigate({ view: 'detail', meta });
    const before = store.getState().stremioHistory;
    store.getState().setStremioView(view);
    expect(store.getState().stremioView).toBe(view);
    expect(store.getState().stremioHistory).toEqual(history === 'unchanged' ? before : history);
    expect(store.getState().stremioActiveMeta).toEqual(activeMeta);
  });

  it('resets to a given view', async () => {
    const store = await freshStore();
    store.getState().stremioNavigate({ view: 'person', personId: 'p1' });
    store.getState().stremioReset('search');
    expect(store.getState()).toMatchObject({
      stremioView: 'search',
      stremioHistory: [{ view: 'search' }],
      stremioActiveMeta: null,
      stremioActivePersonId: null,
    });
  });
});

describe('Nuvio screen history', () => {
  it('draws a detail over its page, shows a person page, and goes back by the same rules', async () => {
    const store = await freshStore();
    const s = () => store.getState();
    s().setNuvioView('library');
    s().nuvioNavigate({ view: 'detail', meta: { id: 'm' } });
    expect(s()).toMatchObject({ nuvioView: 'library', nuvioActiveMeta: { id: 'm' } });
    s().nuvioNavigate({ view: 'person', personId: 7 });
    expect(s()).toMatchObject({ nuvioView: 'person', nuvioActiveMeta: null, nuvioActivePersonId: 7 });
    s().nuvioGoBack();
    expect(s()).toMatchObject({ nuvioView: 'person', nuvioActiveMeta: { id: 'm' }, nuvioActivePersonId: null });
    s().nuvioGoBack();
    expect(s()).toMatchObject({ nuvioView: 'library', nuvioActiveMeta: null, nuvioHistory: [{ view: 'library' }] });
    s().nuvioGoBack();
    expect(s().nuvioHistory).toEqual([{ view: 'library' }]);
  });

  it('leaves one history entry when a top-level page is set after several steps', async () => {
    const store = await freshStore();
    const s = () => store.getState();
    s().nuvioNavigate({ view: 'catalog' });
    s().nuvioNavigate({ view: 'detail', meta: {} });
    s().nuvioNavigate({ view: 'person', personId: 1 });
    s().setNuvioView('collections');
    expect(s().nuvioHistory).toEqual([{ view: 'collections' }]);
    expect(s()).toMatchObject({ nuvioView: 'collections', nuvioActiveMeta: null, nuvioActivePersonId: null });
  });
});

describe('maps and layout helpers', () => {
  it('sets one entry of a map and keeps the others', async () => {
    const store = await freshStore();
    store.getState().setSportsSelectedChannel('nba', 'c1');
    store.getState().setSportsSelectedChannel('nhl', 'c2');
    store.getState().setStremioCatalogScrollPosition('top', 300);
    expect(store.getState().sportsSelectedChannels).toEqual({ nba: 'c1', nhl: 'c2' });
    expect(store.getState().stremioCatalogScrollPositions).toEqual({ top: 300 });
  });

  it.each([
    [true, true, true, false],
    [true, false, false, true],
    [false, true, false, false],
  ])('three-column %s with row layout %s: row active %s, vertical preview %s', async (three, row, rowActive, vertical) => {
    const { isThreeColumnRowActive, isVerticalPreviewLayoutActive } = await import('./guideUISlice');
    expect(isThreeColumnRowActive(three, row)).toBe(rowActive);
    expect(isVerticalPreviewLayoutActive(three, isThreeColumnRowActive(three, row))).toBe(vertical);
  });
});
