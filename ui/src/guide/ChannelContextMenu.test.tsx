// The channel menu on the real schema with a desktop that records what it is
// sent: the items that exist, the quick-record and schedule forms, the quick
// probe that runs once, the copied Xtream link, and the alias and hiding.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import { i18nSetup } from '../i18n';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useToastStore } from '../common/toastStore';
import type { ChannelRow } from '../live';
import { ChannelContextMenu } from './ChannelContextMenu';

useTestDatabase();
beforeAll(() => i18nSetup());
let desktop: FakeDesktop;
let probeAnswer: (value: unknown) => void = () => undefined;
const SOURCE = { id: 'x1', name: 'Xtream', type: 'xtream', url: 'http://host/', username: 'a b', password: 'p&q' };
const channel = { stream_id: 'x1_123', source_id: 'x1', name: 'News One', direct_url: '123', category_ids: '["7"]' } as unknown as ChannelRow;

beforeEach(async () => {
  useToastStore.setState({ toasts: [] } as never);
  desktop = installFakeDesktop((cmd) => {
    if (cmd === 'check_schedule_conflicts') return { has_conflict: false, conflicts: [] };
    if (cmd === 'schedule_recording') return 4;
    if (cmd === 'probe_single_stream') return new Promise((resolve) => (probeAnswer = resolve));
    return null;
  });
  (window as unknown as { storage: unknown }).storage = {
    getSource: async (id: string) => (id === 'x1' ? { data: SOURCE } : undefined),
    updateSettings: async () => undefined,
  };
  await db.channels.put({ ...channel });
});
afterEach(() => {
  cleanup();
  removeFakeDesktop();
  delete (window as unknown as { storage?: unknown }).storage;
});

const open = (props: Partial<Parameters<typeof ChannelContextMenu>[0]> = {}) => {
  const onClose = vi.fn();
  render(<ChannelContextMenu channel={channel} at={{ x: 20, y: 20 }} onClose={onClose} {...props} />);
  return onClose;
};
const labels = () => screen.getAllByRole('menuitem').map((item) => item.textContent);

describe('the main mode', () => {
  it('holds no viewer or pop-out items while neither exists', () => {
    open({ layout: '2x2' });
    const shown = labels().join('|');
    expect(shown).not.toMatch(/Viewer|pop-out|external/);
    expect(shown).toContain('Record…');
    expect(shown).toContain('Hide channel');
  });
  it('offers the viewers of the layout and the external player when they are given', () => {
    open({ layout: '2x2', onSendToSlot: vi.fn(), onSendToExternal: vi.fn() });
    expect(labels().filter((text) => /Viewer/.test(text ?? ''))).toEqual(['▣Send to Viewer 2', '▣Send to Viewer 3', '▣Send to Viewer 4']);
    expect(labels().join('|')).toContain('Send to external player');
  });
});

describe('quick record', () => {
  it('labels the durations and names a custom one, never recording nothing', () => {
    open();
    fireEvent.click(screen.getByRole('menuitem', { name: /Quick Record/ }));
    expect(screen.getByRole('button', { name: '1.5 hours' })).toBeTruthy();
    const [hours, minutes] = screen.getAllByRole('textbox').slice(1);
    fireEvent.change(hours, { target: { value: '0' } });
    fireEvent.change(minutes, { target: { value: '0' } });
    expect((screen.getByRole('button', { name: 'Record 0 min' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(hours, { target: { value: '1h' } });
    fireEvent.change(minutes, { target: { value: '30' } });
    expect((screen.getByRole('button', { name: 'Record 1h 30m' }) as HTMLButtonElement).disabled).toBe(false);
  });
  it('starts now for the chosen minutes without padding', async () => {
    open();
    fireEvent.click(screen.getByRole('menuitem', { name: /Quick Record/ }));
    fireEvent.click(screen.getByRole('button', { name: '15 min' }));
    fireEvent.click(screen.getByRole('button', { name: 'Record 15 min' }));
    await screen.findByText('News One scheduled for 15 minutes');
    const request = desktop.calls.find((call) => call.cmd === 'schedule_recording')?.args.request as Record<string, number>;
    expect(request.scheduled_end - request.scheduled_start).toBe(900);
    expect([request.start_padding_sec, request.end_padding_sec]).toEqual([0, 0]);
  });
});

it('refuses a schedule that ends where it starts', async () => {
  open();
  fireEvent.click(screen.getByRole('menuitem', { name: /Record…/ }));
  const [startDate, endDate] = screen.getAllByLabelText(/^(Start|End)$/).filter((field) => (field as HTMLInputElement).type === 'date');
  const times = document.querySelectorAll<HTMLInputElement>('input[type="time"]');
  fireEvent.change(endDate, { target: { value: (startDate as HTMLInputElement).value } });
  fireEvent.change(times[1], { target: { value: times[0].value } });
  fireEvent.click(screen.getByRole('button', { name: 'Schedule' }));
  await screen.findByText('End time is before start time.');
  expect(screen.getByText('Invalid input')).toBeTruthy();
  expect(desktop.calls.some((call) => call.cmd === 'schedule_recording')).toBe(false);
});

it('probes a channel once however often it is asked, and keeps the alive result as badges', async () => {
  open();
  fireEvent.click(screen.getByRole('menuitem', { name: /Quick Probe/ }));
  cleanup();
  open();
  fireEvent.click(screen.getByRole('menuitem', { name: /Quick Probe/ }));
  await waitFor(() => expect(desktop.calls.filter((call) => call.cmd === 'probe_single_stream')).toHaveLength(1));
  const texts = () => useToastStore.getState().toasts.flatMap((toast) => String(toast.message).split('\n'));
  expect(texts()).toContain('Probe already running for News One');
  expect(desktop.calls[0].args).toMatchObject({ url: 'http://host/live/a%20b/p%26q/123.ts', timeoutSecs: 12, measureBitrate: true });
  probeAnswer({ status: 'alive', resolution: '1920x1080', width: 1920, height: 1080, video_codec: 'h264', bitrate_kbps: 4000 });
  await waitFor(() => expect(texts().some((text) => text.startsWith('Probed News One: '))).toBe(true));
  expect(desktop.calls.some((call) => call.cmd === 'bulk_upsert_channel_metadata')).toBe(true);
  expect(useSettingsStore.getState().epgMetadataBadgeBitrate).toBe(true);
});

it('copies the account live link of a bare id', async () => {
  const writeText = vi.fn(async () => undefined);
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  open();
  fireEvent.click(screen.getByRole('menuitem', { name: /Copy stream URL/ }));
  await screen.findByText('Stream URL copied');
  expect(writeText).toHaveBeenCalledWith('http://host/live/a%20b/p%26q/123.ts');
});

it('stores a new alias and hides a channel', async () => {
  const onClose = open();
  fireEvent.click(screen.getByRole('menuitem', { name: /Rename channel/ }));
  fireEvent.change(screen.getByPlaceholderText('Channel name'), { target: { value: '  Morning News ' } });
  fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
  await screen.findByText('News One is now displayed as "Morning News"');
  expect((await db.channels.get('x1_123'))?.alias).toBe('Morning News');
  fireEvent.click(screen.getByRole('button', { name: 'OK' }));
  expect(onClose).toHaveBeenCalled();
  cleanup();
  open();
  fireEvent.click(screen.getByRole('menuitem', { name: /Hide channel/ }));
  await screen.findByText('News One has been hidden');
  expect(Boolean((await db.channels.get('x1_123'))?.enabled)).toBe(false);
});
