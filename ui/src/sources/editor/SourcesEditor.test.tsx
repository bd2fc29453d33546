// The sources tab inside the settings overlay, with the desktop's answers
// stood in for: the empty state, the form's checks, the refusal of an
// address, and the delete that asks first and goes in order.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { installFakeStorage, type FakeStorage } from '../../settings/panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../../settings/panel/SettingsPanel';
import { useSettingsStore } from '../../settings/useSettingsStore';
import type { Source } from '../source';

const calls: string[] = [];
const verdict = vi.hoisted(() => ({ current: null as null | { key: string } }));

vi.mock('./sourceAddress', () => ({ checkSourceAddress: vi.fn(async () => verdict.current) }));
vi.mock('./purgeSourceReferences', () => ({ purgeSourceReferences: vi.fn(async (id: string) => void calls.push(`purge ${id}`)) }));
vi.mock('../../data/operations', () => ({ removeSourceLibraryRows: vi.fn(async (id: string) => void calls.push(`rows ${id}`)) }));
vi.mock('../../data/useDbQuery', () => ({ useDbQuery: (_: unknown, __: unknown, initial: unknown) => initial }));

let storage: FakeStorage;

beforeEach(() => {
  storage = installFakeStorage({});
  calls.length = 0;
  verdict.current = null;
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

describe('the sources tab', () => {
  it('shows the empty state with its add action, and checks the form as the user types', async () => {
    await open();
    expect(screen.getByText('No sources added yet')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.change(input('Name'), { target: { value: 'A' } });
    fireEvent.change(input('Name'), { target: { value: ' ' } });
    expect(screen.getByRole('alert').textContent).toBe('Name is required');
    fireEvent.click(screen.getByLabelText('Xtream Codes'));
    fireEvent.change(input('Server URL'), { target: { value: 'http://h' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.getByText('Username and password are required for Xtream')).toBeTruthy());
    expect(window.storage!.saveSource).not.toHaveBeenCalled();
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

  it('keeps the form and saves nothing when the address is refused', async () => {
    verdict.current = { key: 'settings:sources.errLanSources' };
    await open();
    fireEvent.click(screen.getByRole('button', { name: '+ Add Playlist' }));
    fireEvent.change(input('Name'), { target: { value: 'Home' } });
    fireEvent.change(input('Playlist URL'), { target: { value: 'http://192.168.1.2/list.m3u' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('LAN sources are disabled. Enable "Allow LAN Sources" in Security settings first.');
    expect(window.storage!.saveSource).not.toHaveBeenCalled();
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
