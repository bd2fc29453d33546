// The EPG Sources and Stalker Preferences sub-tabs with the link run and the
// library stood in for: the empty state, the link form's checks as the user
// types, progress and errors of a run, the priority arrows, the delete that
// frees the link's channels, and the portal preferences the model clamps.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { installFakeStorage, type FakeStorage } from '../../settings/panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../../settings/panel/SettingsPanel';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useToastStore } from '../../common/toastStore';
import type { Source } from '../../common/settings/source';
import { GlobalEpgLinks, useLinkRuns, type SyncLink } from './GlobalEpgLinks';
import type { GlobalEpgLink } from './globalEpgLinks';
import { StalkerPreferences } from './StalkerPreferences';

const released = vi.hoisted(() => ({ count: 0, ids: [] as string[] }));
vi.mock('./globalEpgLinkSync', () => ({
  syncGlobalEpgLink: vi.fn(async () => 0),
  releaseLinkPins: vi.fn(async (id: string) => {
    released.ids.push(id);
    return released.count;
  }),
}));
vi.mock('../../epg/matchedChannels', async (original) => ({
  ...(await original<typeof import('../../epg/matchedChannels')>()),
  loadMatchedChannels: vi.fn(async (ids: readonly string[]) =>
    ids.map((id) => ({ id, name: `Channel ${id}`, logo: null, epgId: null, sourceId: 's1', fromCache: false })),
  ),
  loadEntryPrograms: vi.fn(async () => []),
}));
vi.mock('../../data/useDbQuery', () => ({ useDbQuery: (_: unknown, __: unknown, initial: unknown) => initial }));

const SOURCES = [
  { id: 's1', name: 'One', type: 'm3u', url: 'http://h/1.m3u' },
  { id: 's2', name: 'Two', type: 'xtream', url: 'http://h', username: 'u', password: 'p' },
] as Source[];

let storage: FakeStorage;
const modal = {
  showConfirm: vi.fn((_title: string, _message: string | undefined, onConfirm?: () => unknown) => void onConfirm?.()),
} as never;

const links = () => useSettingsStore.getState().globalEpgLinks as unknown as GlobalEpgLink[];
const setLinks = (next: Partial<GlobalEpgLink>[]) => useSettingsStore.setState({ globalEpgLinks: next as never });
const link = (id: string, display_order: number, extra: Partial<GlobalEpgLink> = {}) => ({
  id,
  name: id,
  url: `http://feeds.example/${id}.xml?username=me&password=secret`,
  sourceIds: ['s1'],
  display_order,
  ...extra,
});
const toasts = () => useToastStore.getState().toasts.map((toast) => toast.message);
const input = (label: string) => screen.getByLabelText(label, { selector: 'input' }) as HTMLInputElement;
const row = (name: string) => screen.getByText(name, { selector: '.source-name' }).closest('li') as HTMLElement;

beforeEach(() => {
  storage = installFakeStorage({});
  setLinks([]);
  useLinkRuns.setState({ runs: {} });
  useToastStore.setState({ toasts: [] });
  released.count = 0;
  released.ids = [];
});

afterEach(() => {
  cleanup();
  storage.remove();
});

describe('the EPG Sources sub-tab', () => {
  it('is reached from the sources tab by keyboard, opens on the empty state with its add action, and leads on to the other sub-tabs', async () => {
    storage.sources = SOURCES;
    render(<SettingsPanel onClose={() => undefined} />);
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    const first = screen.getByRole('tab', { name: 'Playlist Sources' });
    first.focus();
    fireEvent.keyDown(first, { key: 'ArrowRight' });
    const epgTab = screen.getByRole('tab', { name: 'EPG Sources' });
    expect(epgTab.getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(epgTab);
    expect(screen.getByText('No EPG links yet')).toBeTruthy();
    expect(screen.getByText('Add an EPG URL and link it to one or more sources')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Sync All/ })).toBeNull();
    expect(screen.getByRole('button', { name: '+ Add EPG' })).toBeTruthy();

    // On to the refresh intervals: unset concurrency reads as all at once; the short intervals are offered.
    fireEvent.keyDown(epgTab, { key: 'ArrowRight' });
    expect((screen.getByLabelText('Simultaneous EPG Syncs') as HTMLInputElement).value).toBe('0');
    fireEvent.change(screen.getByLabelText('EPG refresh'), { target: { value: String(5 / 60) } });
    expect(storage.writes.at(-1)).toEqual({ epgRefreshHours: 5 / 60 });
    expect((screen.getByLabelText('EPG refresh') as HTMLSelectElement).selectedOptions[0].textContent).toBe('Every 5 minutes');
    fireEvent.keyDown(screen.getByRole('tab', { name: 'Data Refresh' }), { key: 'ArrowRight' });
    expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'Stalker Preferences' }));
    expect(screen.getByText('Control how movies and series are loaded from Stalker portals.')).toBeTruthy();
    // The whole settings overlay renders here, which is slow on a loaded machine.
  }, 20_000);

  it('checks a field of the link form as the user leaves it, saves a new link last in priority and fetches it at once', async () => {
    setLinks([link('Existing', 0)]);
    const syncLink: SyncLink = vi.fn(async () => 0);
    render(<GlobalEpgLinks sources={SOURCES} modal={modal} syncLink={syncLink} />);
    fireEvent.click(screen.getByRole('button', { name: '+ Add EPG' }));
    expect(screen.getByText('Add Global EPG Link')).toBeTruthy();
    expect(document.activeElement).toBe(input('Name'));
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.change(input('Name'), { target: { value: 'x' } });
    fireEvent.change(input('Name'), { target: { value: ' ' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.blur(input('Name'));
    expect(screen.getByRole('alert').textContent).toBe('Name is required');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(screen.getAllByRole('alert').map((alert) => alert.textContent)).toEqual([
      'Name is required',
      'EPG URL is required',
      'Select at least one source',
    ]);
    expect(links()).toHaveLength(1);

    fireEvent.change(input('Name'), { target: { value: 'Shared guide' } });
    fireEvent.change(input('EPG URL'), { target: { value: 'http://feeds.example/all.xml' } });
    fireEvent.click(screen.getByRole('button', { name: 'Select all' }));
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Select none' }));
    expect(screen.getByRole('alert').textContent).toBe('Select at least one source');
    fireEvent.click(screen.getByLabelText('Two'));
    expect((screen.getByLabelText('Cache the entire EPG') as HTMLInputElement).checked).toBe(false);
    fireEvent.click(screen.getByLabelText('Cache the entire EPG'));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));

    expect(links()[1]).toMatchObject({ name: 'Shared guide', url: 'http://feeds.example/all.xml', sourceIds: ['s2'], display_order: 1, saveEntireEpg: true });
    expect(storage.writes.at(-1)).toHaveProperty('globalEpgLinks');
    expect(within(row('Shared guide')).getByText('Two')).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '+ Add EPG' }));
    expect(vi.mocked(syncLink).mock.calls.map(([saved]) => saved.name)).toEqual(['Shared guide']);
  });

  it('edits a link in place, keeping its id', async () => {
    setLinks([link('A', 0)]);
    const syncLink: SyncLink = vi.fn(async () => 0);
    render(<GlobalEpgLinks sources={SOURCES} modal={modal} syncLink={syncLink} />);
    fireEvent.click(screen.getByRole('button', { name: 'Edit Global EPG Link: A' }));
    expect(input('Name').value).toBe('A');
    fireEvent.change(input('Name'), { target: { value: 'Renamed' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(links()).toEqual([expect.objectContaining({ id: 'A', name: 'Renamed', display_order: 0 })]);
    // The keyboard is back where it left the list.
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Edit Global EPG Link: Renamed' }));
  });

  it('shows a run in progress on its row, then what the link filled; the address shows without its secrets', async () => {
    setLinks([link('Shared', 0)]);
    let finish: () => void = () => undefined;
    const syncLink: SyncLink = vi.fn((target, status) => {
      status('One · Downloading · 1.5 MB');
      return new Promise<number>((resolve) => {
        finish = () => {
          setLinks([{ ...target, lastSyncResult: { totalInserted: 120, channelsMatched: 3 } }]);
          resolve(120);
        };
      });
    });
    render(<GlobalEpgLinks sources={SOURCES} modal={modal} syncLink={syncLink} />);
    expect(within(row('Shared')).getByText(/username=\*\*\*&password=\*\*\*/)).toBeTruthy();
    expect(screen.queryByText(/secret/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Sync this EPG: Shared' }));
    expect(within(row('Shared')).getByRole('status').textContent).toContain('One · Downloading · 1.5 MB');
    expect((screen.getByRole('button', { name: 'Sync this EPG: Shared' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: /Sync All/ }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish());
    await waitFor(() => expect(within(row('Shared')).getByText('3 channels, 120 programs')).toBeTruthy());
    expect(within(row('Shared')).queryByRole('status')).toBeNull();
  });

  it('shows a failed run on its row and in the toast naming the link, and runs it again on Retry', async () => {
    setLinks([link('Shared', 0)]);
    const syncLink: SyncLink = vi.fn(async () => {
      throw 'One: Stream parse EPG failed: HTTP 404';
    });
    render(<GlobalEpgLinks sources={SOURCES} modal={modal} syncLink={syncLink} />);
    fireEvent.click(screen.getByRole('button', { name: 'Sync this EPG: Shared' }));
    await waitFor(() => expect(within(row('Shared')).getByRole('alert').textContent).toBe('One: Stream parse EPG failed: HTTP 404Retry'));
    expect(toasts()).toContain('EPG sync failed: Shared - One: Stream parse EPG failed: HTTP 404');
    vi.mocked(syncLink).mockImplementationOnce(async () => 5);
    fireEvent.click(within(row('Shared')).getByRole('button', { name: 'Retry: Shared' }));
    await waitFor(() => expect(within(row('Shared')).queryByRole('alert')).toBeNull());
    expect(syncLink).toHaveBeenCalledTimes(2);
  });

  it('opens the channels a synced link filled; a link not synced yet has nothing to show', async () => {
    setLinks([link('Fresh', 0), link('Shared', 1, { lastSyncResult: { totalInserted: 40, channelsMatched: 2, matchedStreamIds: ['s1_a', 's1_b'] } })]);
    render(<GlobalEpgLinks sources={SOURCES} modal={modal} />);
    expect((screen.getByRole('button', { name: 'View matched channels: Fresh' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'View matched channels: Shared' }));
    const viewer = await screen.findByRole('dialog', { name: 'Matched channels' });
    await waitFor(() => expect(within(viewer).getByText('Channel s1_b')).toBeTruthy());
    // The first channel is opened with its programmes.
    expect(within(viewer).getByRole('heading', { name: 'Channel s1_a' })).toBeTruthy();
  });

  it('syncs every link one after another in priority order', async () => {
    setLinks([link('B', 1), link('A', 0)]);
    const order: string[] = [];
    let running = 0;
    const syncLink: SyncLink = vi.fn(async (target) => {
      running += 1;
      expect(running).toBe(1);
      order.push(target.id);
      await new Promise((resolve) => setTimeout(resolve, 5));
      running -= 1;
      return 0;
    });
    render(<GlobalEpgLinks sources={SOURCES} modal={modal} syncLink={syncLink} />);
    fireEvent.click(screen.getByRole('button', { name: /Sync All/ }));
    await waitFor(() => expect(order).toEqual(['A', 'B']));
  });

  it('moves a link in priority with its arrows; the ends cannot move further', async () => {
    setLinks([link('A', 0), link('B', 1)]);
    render(<GlobalEpgLinks sources={SOURCES} modal={modal} />);
    expect((screen.getByRole('button', { name: 'Move up (higher priority): A' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Move down (lower priority): B' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Move up (higher priority): B' }));
    expect(screen.getAllByText(/^[AB]$/, { selector: '.source-name' }).map((name) => name.textContent)).toEqual(['B', 'A']);
  });

  it('deletes a link after asking, and tells how many channels it let go', async () => {
    setLinks([link('A', 0), link('B', 1)]);
    released.count = 2;
    render(<GlobalEpgLinks sources={SOURCES} modal={modal} />);
    fireEvent.click(screen.getByRole('button', { name: 'Delete Global EPG Link: A' }));
    const [[title, message]] = vi.mocked((modal as { showConfirm: (...args: unknown[]) => void }).showConfirm).mock.calls.slice(-1);
    expect(title).toBe('Delete Global EPG Link');
    expect(message).toBe('Are you sure you want to delete "A"?\nThis will stop this EPG from being applied to linked sources on next sync.');
    await waitFor(() => expect(toasts()).toContain('Released 2 channel locks — they will follow the normal EPG order again.'));
    expect(links().map((l) => l.id)).toEqual(['B']);
    expect(released.ids).toEqual(['A']);
  });
});

describe('the Stalker Preferences sub-tab', () => {
  it('writes the portal preferences through the model, which keeps them in range', () => {
    useSettingsStore.setState({ stalkerVodPageConcurrency: 4, stalkerCategoryCacheMinutes: 20, stalkerServerSearchEnabled: false });
    render(<StalkerPreferences />);
    const pages = screen.getByLabelText('VOD page fetch concurrency') as HTMLSelectElement;
    expect(pages.value).toBe('4');
    fireEvent.change(pages, { target: { value: '8' } });
    expect(useSettingsStore.getState().stalkerVodPageConcurrency).toBe(8);

    const cache = screen.getByLabelText('Category cache duration') as HTMLSelectElement;
    // A stored value outside the choices still shows as itself.
    expect(cache.selectedOptions[0].textContent).toBe('20m');
    fireEvent.change(cache, { target: { value: '0' } });
    expect(useSettingsStore.getState().stalkerCategoryCacheMinutes).toBe(0);
    expect(cache.selectedOptions[0].textContent).toBe('Always refresh on open (no cache)');

    fireEvent.click(screen.getByRole('checkbox', { name: /Use portal server search/ }));
    expect(useSettingsStore.getState().stalkerServerSearchEnabled).toBe(true);
    expect(screen.getByText('Keep in mind')).toBeTruthy();
    expect(storage.writes).toContainEqual({ stalkerServerSearchEnabled: true });
  });
});
