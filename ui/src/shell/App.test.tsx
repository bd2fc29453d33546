import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { renderToString } from 'react-dom/server';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18nSetup } from '../i18n';
import { reportSettingsWriteFailure } from '../common/settings/settingsFile';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { App, StartGate } from './App';
import { emitAppEvent } from '../common/pageEvents';
import { useToastStore } from '../common/toastStore';
import { useAddonsUI } from '../addons/uiStore';
import { useUIStore } from '../common/uiStore';
import { useVodUI } from '../vod/uiSlice';

let invoke: ReturnType<typeof vi.fn>;
const settingsAtStart = useSettingsStore.getState();
const uiAtStart = useUIStore.getState();
const addonsAtStart = useAddonsUI.getState();
const vodAtStart = useVodUI.getState();

beforeAll(() => {
  i18nSetup();
});

beforeEach(() => {
  // Nothing of the desktop is built yet: every command answers "not found".
  invoke = vi.fn((cmd: string) => Promise.reject(`Command ${cmd} not found`));
  window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 1 };
  useSettingsStore.setState(settingsAtStart, true);
  useUIStore.setState(uiAtStart, true);
  useAddonsUI.setState(addonsAtStart, true);
  useVodUI.setState(vodAtStart, true);
  useToastStore.setState({ toasts: [] });
});

afterEach(() => {
  cleanup();
  delete window.__SHELL_INTERNALS__;
});

function Boom(): never {
  throw new Error('panel failed to draw');
}

async function renderShell(settings: Partial<ReturnType<typeof useSettingsStore.getState>> = {}) {
  useSettingsStore.setState({ ...settings, layoutSettingsLoaded: true });
  const view = render(<App />);
  await act(() => Promise.resolve());
  const root = () => view.container.querySelector('.app')!;
  const navLabels = () =>
    [...view.container.querySelectorAll('.title-bar-nav .nav-button')].map((button) => button.textContent);
  const click = (label: string) => fireEvent.click(within(view.container.querySelector('.title-bar') as HTMLElement).getByTitle(label));
  return { ...view, root, navLabels, click };
}

const activeView = (root: Element) => [...root.classList].find((name) => name.startsWith('active-view-'));

describe('root tree', () => {
  it('renders nothing on the start gate\'s first pass', () => {
    expect(renderToString(<StartGate><p>shell</p></StartGate>)).toBe('');
  });

  it('catches a render error below it and shows the recovery actions', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(
      <App>
        <Boom />
      </App>,
    );
    await act(() => Promise.resolve());
    expect(screen.getByRole('heading').textContent).toBe('Something went wrong');
    expect(screen.getByText('Reload')).toBeTruthy();
    expect(screen.getByText('Clear app storage')).toBeTruthy();
    vi.restoreAllMocks();
  });
});

describe('title bar', () => {
  it.each<[string, Partial<ReturnType<typeof useSettingsStore.getState>>, string[]]>([
    ['the defaults show Movies and Series', {}, ['Live TV', 'Movies', 'Series', 'DVR', 'Sports', 'Strem', 'Nuvio']],
    ['a stored list hides its buttons', { navHiddenTabs: ['movies', 'series'] }, ['Live TV', 'DVR', 'Sports', 'Strem', 'Nuvio']],
    ['nothing hidden, Jellyfin on', { navHiddenTabs: [], jellyfinEnabled: true }, ['Live TV', 'Movies', 'Series', 'DVR', 'Sports', 'Strem', 'Nuvio', 'Jellyfin']],
    ['Live TV cannot be hidden', { navHiddenTabs: ['guide', 'dvr', 'sports', 'stremio', 'nuvio', 'movies', 'series'] }, ['Live TV']],
  ])('%s', async (_name, settings, labels) => {
    const { navLabels } = await renderShell(settings);
    expect(navLabels()).toEqual(labels);
  });

  it('leaves out the calendar button when the calendar is hidden', async () => {
    const shown = await renderShell({ navHiddenTabs: [] });
    expect(shown.container.querySelector('.title-bar-calendar')).not.toBeNull();
    cleanup();
    const hidden = await renderShell({ navHiddenTabs: ['calendar'] });
    expect(hidden.container.querySelector('.title-bar-calendar')).toBeNull();
  });
});

describe('the window controls under a dialog', () => {
  it('minimise the window and leave the settings open, while Tab stays inside the dialog', async () => {
    const { click } = await renderShell();
    click('Settings');
    const dialog = await screen.findByRole('dialog', { name: 'Settings' });
    invoke.mockClear();
    // Hidden from the dialog's assistive view, but there for the pointer.
    const minimize = screen.getByTitle('Minimize');
    fireEvent.pointerDown(minimize);
    fireEvent.focusIn(minimize);
    fireEvent.click(minimize);
    expect(invoke.mock.calls.map(([command]) => command)).toContain('plugin:window|minimize');
    expect(screen.getByRole('dialog', { name: 'Settings' })).toBe(dialog);

    const tabbable = [...dialog.querySelectorAll<HTMLElement>('button, input, select')].filter((el) => !el.hasAttribute('disabled'));
    tabbable[tabbable.length - 1].focus();
    fireEvent.keyDown(tabbable[tabbable.length - 1], { key: 'Tab' });
    expect(dialog.contains(document.activeElement)).toBe(true);
  });
});

describe('navigation', () => {
  it('moves between views by the buttons and marks the root and the active button', async () => {
    const { root, click, container } = await renderShell();
    expect(activeView(root())).toBe('active-view-none');
    click('Live TV');
    expect(activeView(root())).toBe('active-view-guide');
    expect(container.querySelector('.category-strip')).not.toBeNull();
    click('DVR');
    expect(activeView(root())).toBe('active-view-dvr');
    expect(container.querySelector('.nav-button.active')!.textContent).toBe('DVR');
    expect(container.querySelector('.category-strip')).toBeNull();
    click('DVR');
    expect(activeView(root())).toBe('active-view-none');
  });

  it('applies the start view once the settings are loaded, and only once', async () => {
    const { root } = await renderShell({ startupView: 'sports' });
    expect(activeView(root())).toBe('active-view-sports');
    act(() => emitAppEvent('zelmo:navigate-view', { view: 'none' }));
    act(() => useSettingsStore.setState({ layoutSettingsLoaded: false }));
    act(() => useSettingsStore.setState({ layoutSettingsLoaded: true }));
    expect(activeView(root())).toBe('active-view-none');
  });

  it('follows page-wide navigation requests', async () => {
    const { root, container } = await renderShell();
    act(() => emitAppEvent('zelmo:navigate-view', { view: 'movies' }));
    expect(activeView(root())).toBe('active-view-movies');
    act(() => emitAppEvent('zelmo:navigate-view', { view: 'jellyfin' }));
    expect(activeView(root())).toBe('active-view-movies');
    act(() => emitAppEvent('open-settings', { tab: 'nuvio' }));
    expect(container.querySelector('.settings-popup')!.getAttribute('data-tab')).toBe('nuvio');
    act(() => emitAppEvent('zelmo:navigate-view', { view: 'back' }));
    expect(container.querySelector('.settings-popup')).toBeNull();
    act(() => emitAppEvent('zelmo:search-vod', { type: 'series', title: 'Dark' }));
    expect(activeView(root())).toBe('active-view-series');
    expect(useVodUI.getState().seriesSearchQuery).toBe('Dark');
    act(() => emitAppEvent('zelmo:navigate-to-person', { personId: 12 }));
    expect(activeView(root())).toBe('active-view-movies');
    expect(useVodUI.getState().moviesSelectedPerson).toBe(12);
    act(() => emitAppEvent('zelmo:navigate-to-person', { personId: 13, type: 'series' }));
    expect(activeView(root())).toBe('active-view-series');
    expect(useVodUI.getState().seriesSelectedPerson).toBe(13);
  });

  it('asks before leaving an unsaved Nuvio home layout, and stays when saving fails', async () => {
    const { root, click } = await renderShell();
    click('Nuvio');
    const save = vi.fn(() => Promise.reject(new Error('layout not saved')));
    useAddonsUI.setState({ nuvioView: 'settings', nuvioHasUnsavedHomeLayout: true, nuvioTabSaveFn: save });
    click('DVR');
    expect(screen.getByText("Changes aren't saved, would you like to save homepage layout?")).toBeTruthy();
    expect(activeView(root())).toBe('active-view-nuvio');
    await act(async () => fireEvent.click(screen.getByText('Save')));
    expect(save).toHaveBeenCalledTimes(1);
    expect(activeView(root())).toBe('active-view-nuvio');
    expect(useAddonsUI.getState().nuvioHasUnsavedHomeLayout).toBe(true);
    expect(useToastStore.getState().toasts.map((toast) => toast.message)).toEqual(['layout not saved']);

    click('DVR');
    await act(async () => fireEvent.click(screen.getByText('Discard Changes')));
    expect(activeView(root())).toBe('active-view-dvr');
    expect(useAddonsUI.getState().nuvioHasUnsavedHomeLayout).toBe(false);
  });

  it('opens the guide when the search box is clicked, not when Tab passes through it', async () => {
    const { root, container, click } = await renderShell();
    click('Movies');
    const input = container.querySelector('.title-bar-search-input') as HTMLInputElement;
    act(() => input.focus());
    expect(activeView(root())).toBe('active-view-movies');
    act(() => input.blur());
    fireEvent.pointerDown(input);
    act(() => input.focus());
    expect(activeView(root())).toBe('active-view-guide');
  });

  it('switches to the guide when a search is typed, and clears it by its button', async () => {
    const { root, container } = await renderShell();
    const input = container.querySelector('.title-bar-search-input') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'n' } });
    expect(activeView(root())).toBe('active-view-guide');
    expect(container.querySelector('.category-strip')).not.toBeNull();
    fireEvent.click(container.querySelector('.title-bar-search-clear')!);
    expect(input.value).toBe('');
  });
});

describe('shell services', () => {
  it('resets the video to the full window on "none", ignoring a missing player', async () => {
    await renderShell();
    await act(() => Promise.resolve());
    expect(invoke).toHaveBeenCalledWith('mpv_set_geometry', { x: 0, y: 0, width: 0, height: 0 });
    expect(invoke).toHaveBeenCalledWith('mpv_set_properties', {
      properties: [
        ['video-zoom', 0],
        ['video-align-x', 0],
        ['video-align-y', 0],
        ['video-aspect-override', -1],
        ['keepaspect', true],
      ],
    });
  });

  it('shows a failed settings write as an error toast with the desktop text mapped', async () => {
    const { container } = await renderShell();
    act(() => reportSettingsWriteFailure('Authentication failed', ['uiScale']));
    act(() => reportSettingsWriteFailure('disk full', ['theme']));
    act(() => reportSettingsWriteFailure('disk full', ['theme']));
    const toast = document.body.querySelector('.toast.error')!;
    expect(toast.querySelector('.toast-message')!.textContent).toBe('Authentication failed\ndisk full\ndisk full');
    expect(toast.querySelector('.toast-count')!.textContent).toBe('3 errors');
    expect(container.querySelector('.toast')).toBeNull();
  });
});
