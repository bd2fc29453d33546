// The sources tab inside the settings overlay, with the desktop's answers
// stood in for: the empty state, the form's checks, the refusal of an
// address or of an account, the sync a save starts with its progress and
// result on the row, and the delete that asks first and goes in order.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { installFakeStorage, type FakeStorage } from '../../settings/panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../../settings/panel/SettingsPanel';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import type { Source } from '../../common/settings/source';
import { useSourceFormDraft } from './sourceFormDraft';
import { useSourceSyncState } from './sourceSyncState';

const calls: string[] = [];
const verdict = vi.hoisted(() => ({ current: null as null | { key: string } }));
const account = vi.hoisted(() => ({ current: null as null | { key: string }, release: () => undefined as void }));
// Each sync waits until the test hands it its result; `progress` reports its counts meanwhile.
const sync = vi.hoisted(() => ({
  finish: (_: unknown) => undefined as void,
  progress: (_: { done: number; total: number | null }) => undefined as void,
  guideFails: (_: string) => undefined as void,
  started: [] as string[],
}));

vi.mock('./sourceAddress', () => ({ checkSourceAddress: vi.fn(async () => verdict.current) }));
vi.mock('./xtreamAccountCheck', () => ({
  checkXtreamAccount: vi.fn(() => new Promise((resolve) => (account.release = () => resolve(account.current)))),
}));
vi.mock('../syncEngine', () => ({
  syncSource: vi.fn(
    (
      source: Source,
      _status: unknown,
      options: { onProgress?: (p: { done: number; total: number | null }) => void; onGuideFailure?: (error: string) => void },
    ) =>
      new Promise((resolve) => {
        sync.started.push(source.id);
        sync.progress = (p) => options.onProgress?.(p);
        sync.guideFails = (error) => options.onGuideFailure?.(error);
        sync.finish = resolve;
      }),
  ),
}));
vi.mock('../vodSync', async (original) => ({
  ...(await original<typeof import('../vodSync')>()),
  syncVodForSource: vi.fn(async () => ({ success: true, movies: 35, series: 4 })),
}));
vi.mock('./purgeSourceReferences', () => ({ purgeSourceReferences: vi.fn(async (id: string) => void calls.push(`purge ${id}`)) }));
vi.mock('../../data/operations', () => ({ removeSourceLibraryRows: vi.fn(async (id: string) => void calls.push(`rows ${id}`)) }));
vi.mock('../../data/useDbQuery', () => ({ useDbQuery: (_: unknown, __: unknown, initial: unknown) => initial }));

let storage: FakeStorage;

beforeEach(() => {
  storage = installFakeStorage({});
  calls.length = 0;
  verdict.current = null;
  account.current = null;
  sync.started = [];
  useSourceFormDraft.setState({ draft: null });
  useSourceSyncState.setState({ entries: {} });
  window.storage!.saveSource = vi.fn(async (source: Source) => {
    const at = storage.sources.findIndex((s) => s.id === source.id);
    if (at >= 0) storage.sources[at] = source;
    else storage.sources.push(source);
    return { success: true as const };
  });
  window.storage!.deleteSource = vi.fn(async (id: string) => {
    calls.push(`source ${id}`);
    storage.sources = storage.sources.filter((s) => s.id !== id);
    return { success: true as const };
  });
});

afterEach(() => {
  cleanup();
  storage.remove();
});

async function open() {
  render(<SettingsPanel onClose={() => undefined} />);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

const input = (label: string) => screen.getByLabelText(label, { selector: 'input' }) as HTMLInputElement;

// The whole overlay renders for each case; a loaded machine needs more than the default time.
describe('the sources tab', { timeout: 20_000 }, () => {
  it('shows the empty state with its add action, and checks a field when it is left, not on each key', async () => {
    await open();
    expect(screen.getByText('No sources added yet')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
    // Leaving the name before typing in it is not a slip yet.
    fireEvent.blur(input('Name'));
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.change(input('Playlist URL'), { target: { value: 'http:' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.blur(input('Playlist URL'));
    expect(screen.getByRole('alert').textContent).toBe('URL must start with http:// or https://');
    // Shown as wrong, the field is checked as the user types: the message goes once the address is right.
    fireEvent.change(input('Playlist URL'), { target: { value: 'http://h/list.m3u' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.change(input('Name'), { target: { value: 'A' } });
    fireEvent.change(input('Name'), { target: { value: ' ' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.blur(input('Name'));
    expect(screen.getByRole('alert').textContent).toBe('Name is required');
    fireEvent.change(input('Name'), { target: { value: 'B' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByLabelText('Xtream Codes'));
    fireEvent.change(input('Server URL'), { target: { value: 'http://h' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.getByText('Username and password are required for Xtream')).toBeTruthy());
    expect(window.storage!.saveSource).not.toHaveBeenCalled();
  });

  it('opens on the add form when the shell asks for "add"', async () => {
    render(<SettingsPanel onClose={() => undefined} initialTab="sources" pendingSubTabFromParent="add" />);
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(screen.getByRole('tab', { name: 'Playlist Sources', selected: true })).toBeTruthy();
    expect(input('Name').value).toBe('');
    expect(screen.queryByText('No sources added yet')).toBeNull();
  });

  it('offers a movies and series sync for Xtream accounts and portals only', async () => {
    storage.sources = [
      { id: 'm', name: 'List', type: 'm3u', url: 'http://h/list.m3u' },
      { id: 'x', name: 'Account', type: 'xtream', url: 'http://h', username: 'u', password: 'p' },
      { id: 'p', name: 'Portal', type: 'stalker', url: 'http://h/c/', mac: '00:1a:79:12:34:56' },
      { id: 't', name: 'Live only', type: 'xtream', url: 'http://h', username: 'u', password: 'p', live_tv_only: true },
    ] as Source[];
    await open();
    const vodButtons = screen.getAllByRole('button', { name: /^Sync movies and series for this source: / });
    expect(vodButtons.map((button) => button.getAttribute('aria-label'))).toEqual([
      'Sync movies and series for this source: Account',
      'Sync movies and series for this source: Portal',
    ]);
  });

  it('keeps the form and saves nothing when the address is refused, and leads to the switch that allows it', async () => {
    verdict.current = { key: 'settings:sources.errLanSources' };
    const opened: unknown[] = [];
    const listener = (event: Event) => opened.push((event as CustomEvent).detail);
    window.addEventListener('open-settings', listener);
    await open();
    fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
    fireEvent.change(input('Name'), { target: { value: 'Home' } });
    fireEvent.change(input('Playlist URL'), { target: { value: 'http://192.168.1.2/list.m3u' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Local network sources are off. Turn on "Allow local network sources" in Settings → Security first.');
    expect(window.storage!.saveSource).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Open Security settings' }));
    window.removeEventListener('open-settings', listener);
    expect(opened).toEqual([{ tab: 'security', subTab: 'allow-lan-sources' }]);
    // The screen goes and comes back: the form is open again with what was typed, and Cancel forgets it.
    cleanup();
    await open();
    expect(input('Name').value).toBe('Home');
    expect(input('Playlist URL').value).toBe('http://192.168.1.2/list.m3u');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    cleanup();
    await open();
    expect(screen.getByText('No sources added yet')).toBeTruthy();
  });

  it.each([
    ['settings:sources.errWrongCredentials', 'Wrong user name or password'],
    ['settings:sources.errAccountExpired', 'This account has expired'],
  ])('stores no Xtream account the provider refuses (%s)', async (key, text) => {
    account.current = { key };
    await open();
    fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
    fireEvent.click(screen.getByLabelText('Xtream Codes'));
    fireEvent.change(input('Name'), { target: { value: 'Acc' } });
    fireEvent.change(input('Server URL'), { target: { value: 'http://h' } });
    fireEvent.change(input('Username'), { target: { value: 'u' } });
    fireEvent.change(input('Password'), { target: { value: 'wrong' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    const working = await screen.findByRole('button', { name: 'Checking the account…' });
    expect((working as HTMLButtonElement).disabled).toBe(true);
    account.release();
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
    expect(window.storage!.saveSource).not.toHaveBeenCalled();
    expect(sync.started).toEqual([]);
  });

  it('starts the sync of a saved source at once, its counts on the row, and reruns a failure with Retry', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
    fireEvent.change(input('Name'), { target: { value: 'Big list' } });
    fireEvent.change(input('Playlist URL'), { target: { value: 'http://h/list.m3u' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(sync.started).toHaveLength(1));
    // The row's status follows the sync's state store: the test waits for it to show each count.
    act(() => sync.progress({ done: 1200, total: null }));
    await waitFor(() => expect(screen.getByRole('status').textContent).toContain('Channels: 1,200'));
    act(() => sync.progress({ done: 1200, total: 2000 }));
    await waitFor(() => expect(screen.getByRole('status').textContent).toContain('Channels: 1,200 of 2,000'));
    await act(async () => sync.finish({ success: false, error: 'The provider answered HTTP 500' }));
    const failure = screen.getByRole('alert');
    expect(failure.textContent).toContain('The provider answered HTTP 500');
    fireEvent.click(screen.getByRole('button', { name: 'Retry: Big list' }));
    expect(sync.started).toHaveLength(2);
    sync.guideFails('HTTP error from EPG URL x: HTTP status 404 Not Found for url (x)');
    await act(async () => sync.finish({ success: true }));
    expect(screen.getByRole('alert').textContent).toBe('Guide: the provider answered 404 Not FoundRetry');
  });

  it('edits the backup addresses, backup credentials, guide offset, limit and own refresh of an Xtream source', async () => {
    storage.sources = [
      { id: 'x', name: 'Xt', type: 'xtream', url: 'http://h', username: 'u', password: 'p', display_order: 4, backup_urls: ['http://old-b'] },
    ];
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Edit source: Xt' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove this backup URL' }));
    fireEvent.click(screen.getByRole('button', { name: '+ Add Backup URL' }));
    fireEvent.change(input('Backup URLs 1'), { target: { value: 'not an address' } });
    fireEvent.blur(input('Backup URLs 1'));
    expect(screen.getByRole('alert').textContent).toBe('URL must start with http:// or https://');
    fireEvent.change(input('Backup URLs 1'), { target: { value: 'http://b2/' } });
    fireEvent.click(screen.getByRole('button', { name: '+ Add EPG URL' }));
    fireEvent.change(input('Additional EPG URLs 1'), { target: { value: 'http://guide/x.xml' } });
    fireEvent.click(screen.getByRole('button', { name: '+ Add Backup Credentials' }));
    fireEvent.change(input('Backup username 1'), { target: { value: 'bu' } });
    fireEvent.change(input('Backup password 1'), { target: { value: 'bp' } });
    expect(input('Backup password 1').type).toBe('password');
    fireEvent.change(input('EPG time offset (hours)'), { target: { value: '-1' } });
    fireEvent.change(input('Max connections'), { target: { value: '2' } });
    fireEvent.change(input('Custom TV Guide refresh interval'), { target: { value: '12' } });
    fireEvent.click(screen.getByLabelText(/^VOD only/));
    expect(screen.queryByLabelText('Custom TV Guide refresh interval')).toBeNull();
    fireEvent.click(screen.getByLabelText(/^VOD only/));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByRole('button', { name: 'Checking the account…' });
    account.release();
    await waitFor(() => expect(window.storage!.saveSource).toHaveBeenCalled());
    expect(storage.sources[0]).toMatchObject({
      id: 'x',
      display_order: 4,
      backup_urls: ['http://b2/'],
      additional_epg_urls: ['http://guide/x.xml'],
      backup_credentials: [{ username: 'bu', password: 'bp' }],
      epg_timeshift_hours: -1,
      max_connections: 2,
      custom_refresh_interval: 12,
      vod_only: false,
    });
  });

  it('adds several portals at once from a pasted list, or none while one address is refused', async () => {
    verdict.current = { key: 'settings:sources.errLanSources' };
    await open();
    fireEvent.click(screen.getByRole('button', { name: '+ Bulk Add Stalker Portals' }));
    const list = screen.getByRole('textbox', { name: 'Bulk Add Stalker Portals' });
    fireEvent.change(list, { target: { value: 'http://one.example/c/' } });
    expect(screen.getByText(/^No valid portal entries detected yet/)).toBeTruthy();
    fireEvent.change(list, { target: { value: 'http://one.example/c/\n00:1A:79:00:00:01\n00:1a:79:00:00:02\n\nhttp://two.example/c/\n00:1A:79:00:00:03' } });
    expect(screen.getByText('Detected 2 portal(s):')).toBeTruthy();
    expect(screen.getByText('+1 backup(s)')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Add 2 Source(s)' }));
    await screen.findByText('http://one.example/c/: Local network sources are off. Turn on "Allow local network sources" in Settings → Security first.');
    expect(window.storage!.saveSource).not.toHaveBeenCalled();
    verdict.current = null;
    // A store that fails on the second portal keeps neither.
    const save = vi.mocked(window.storage!.saveSource);
    save.mockImplementationOnce(save.getMockImplementation()!).mockImplementationOnce(async () => {
      throw new Error('disk full');
    });
    fireEvent.click(screen.getByRole('button', { name: 'Add 2 Source(s)' }));
    await screen.findByText('An error occurred while saving the source');
    expect(storage.sources).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Add 2 Source(s)' }));
    await waitFor(() => expect(storage.sources).toHaveLength(2));
    expect(storage.sources.map((s) => [s.name, s.type, s.mac, s.backup_macs, s.display_order])).toEqual([
      ['one.example', 'stalker', '00:1A:79:00:00:01', ['00:1A:79:00:00:02'], 0],
      ['two.example', 'stalker', '00:1A:79:00:00:03', undefined, 1],
    ]);
  });

  it("makes a portal's backup MAC the primary, the old primary a backup; VOD-only clears live-TV-only", async () => {
    storage.sources = [{ id: 'p', name: 'Portal', type: 'stalker', url: 'http://h/c/', mac: '00:1A:79:00:00:01', backup_macs: ['00:1A:79:00:00:02'], live_tv_only: true }];
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Edit source: Portal' }));
    fireEvent.click(screen.getByRole('button', { name: 'Make this the primary MAC address: 00:1A:79:00:00:02' }));
    expect(input('MAC Address').value).toBe('00:1A:79:00:00:02');
    expect(input('Backup MAC Addresses 1').value).toBe('00:1A:79:00:00:01');
    fireEvent.click(screen.getByLabelText(/^VOD only/));
    expect((screen.getByLabelText(/^LiveTV only/) as HTMLInputElement).checked).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(window.storage!.saveSource).toHaveBeenCalled());
    expect(storage.sources[0]).toMatchObject({ id: 'p', mac: '00:1A:79:00:00:02', backup_macs: ['00:1A:79:00:00:01'], live_tv_only: false, vod_only: true });
  });

  it('asks before deleting, then purges references and rows before the source goes', async () => {
    storage.sources = [{ id: 'a', name: 'Alpha', type: 'm3u', url: 'http://h' }];
    await open();
    fireEvent.click(screen.getByRole('button', { name: 'Delete source: Alpha' }));
    expect(calls).toEqual([]);
    fireEvent.click(await screen.findByRole('button', { name: 'Delete Source' }));
    await screen.findByText('No sources added yet');
    expect(calls).toEqual(['purge a', 'rows a', 'source a']);
  });

  it('writes the global user agent once the user leaves the field, trimmed, and the shell follows', async () => {
    await open();
    fireEvent.click(screen.getByRole('tab', { name: 'Global User-Agent' }));
    const field = input('User-Agent string');
    const before = storage.writes.length;
    fireEvent.change(field, { target: { value: ' TiviMate/4.6.0 ' } });
    expect(storage.writes).toHaveLength(before);
    fireEvent.blur(field);
    await waitFor(() => expect(storage.writes.slice(before)).toEqual([{ globalLiveTvUserAgent: 'TiviMate/4.6.0' }]));
    expect(useSettingsStore.getState().globalLiveTvUserAgent).toBe('TiviMate/4.6.0');
    fireEvent.blur(field);
    expect(storage.writes).toHaveLength(before + 1);
  });

  it('reaches the refresh intervals by keyboard and writes them itself', async () => {
    await open();
    fireEvent.keyDown(screen.getByRole('tab', { name: 'Playlist Sources' }), { key: 'ArrowRight' });
    // The EPG Sources sub-tab comes between the two.
    fireEvent.keyDown(screen.getByRole('tab', { name: 'EPG Sources' }), { key: 'ArrowRight' });
    expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'Data Refresh' }));
    fireEvent.change(screen.getByLabelText('VOD refresh'), { target: { value: '12' } });
    fireEvent.change(screen.getByLabelText('Simultaneous EPG Syncs'), { target: { value: '4' } });
    expect(storage.writes.slice(-2)).toEqual([{ vodRefreshHours: 12 }, { epgSyncConcurrency: 4 }]);
  });
});
