// The DVR screen on the real schema, with a desktop that reports the running
// recordings and answers or refuses the commands as each test says, and the
// poll's interval faked.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../../epg/testing/fakeDesktop';
import type { ActiveRecording } from '../dvrOperations';
import { useDownloadsStore, type DownloadRecord } from '../../downloads';
import { DvrDashboard } from './DvrDashboard';
import { until } from '../testing/until';
import { DVR_EVENT, RUNNING_POLL_MS } from './useDvrDashboardData';

const h = useTestDatabase();
let desktop: FakeDesktop;
let running: ActiveRecording[];
let refused: Set<string>;
const now = () => Math.floor(Date.now() / 1000);

beforeEach(() => {
  // Only the poll's interval is faked: the database's own promises and timers run.
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  running = [];
  refused = new Set();
  desktop = installFakeDesktop((cmd) => {
    if (refused.has(cmd)) throw `${cmd} refused`;
    if (cmd === 'get_active_recordings') return running;
    return null;
  });
});
afterEach(() => {
  cleanup();
  removeFakeDesktop();
  vi.useRealTimers();
});

async function storedSchedule(fields: Record<string, unknown> = {}): Promise<number> {
  return db.dvrSchedules.add({
    source_id: 'src', channel_id: 'src_1', channel_name: 'News Channel', program_title: 'Evening News',
    scheduled_start: now() + 3600, scheduled_end: now() + 5400, start_padding_sec: 60, end_padding_sec: 300,
    status: 'scheduled', recurrence: null, created_at: 1, stream_url: 'http://h/live.m3u8', ...fields,
  });
}

// Written behind the page's back, as the desktop's scheduler does: the change bus hears nothing.
const desktopWrites = (sql: string) => h.t.connection.raw.exec(sql);

const section = (name: string) => screen.queryByRole('region', { name });
const card = (name: string) => screen.getByRole('article', { name });
const sent = (cmd: string) => desktop.calls.filter((call) => call.cmd === cmd).map((call) => call.args);

function open() {
  return render(<DvrDashboard onClose={() => {}} />);
}

describe('the scheduled tab', () => {
  it('shows only the empty state when nothing is scheduled', async () => {
    open();
    await until(() => expect(screen.getByText('No scheduled recordings')).toBeTruthy());
    expect(screen.getByText('Right-click on programs in the TV guide to schedule recordings')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^All/ })).toBeNull();
    expect(screen.queryByText(/active$/)).toBeNull();
  });

  it('asks for the running recordings once a second only while it is open', async () => {
    const view = open();
    await until(() => expect(desktop.listening()).toBe(1));
    const asked = () => sent('get_active_recordings').length;
    const before = asked();
    await act(async () => vi.advanceTimersByTime(RUNNING_POLL_MS * 3));
    expect(asked()).toBe(before + 3);
    view.unmount();
    await act(async () => vi.advanceTimersByTime(RUNNING_POLL_MS * 3));
    expect(asked()).toBe(before + 3);
    expect(desktop.listening()).toBe(0);
  });

  it.each([
    ['the poll sees one more running', () => act(async () => vi.advanceTimersByTime(RUNNING_POLL_MS))],
    ['the desktop says it started', () => act(async () => desktop.emit(DVR_EVENT, { event_type: 'started', schedule_id: 1 }))],
  ])('moves a recording that starts from "Upcoming" to "Currently Recording" when %s', async (_name, trigger) => {
    const id = await storedSchedule({ scheduled_start: now() + 2, scheduled_end: now() + 62 });
    open();
    await until(() => expect(within(section('Upcoming')!).getByRole('article', { name: 'Evening News' })).toBeTruthy());
    expect(section('Currently Recording')).toBeNull();
    await until(() => expect(desktop.listening()).toBe(1));

    desktopWrites(`UPDATE dvr_schedules SET status = 'recording' WHERE id = ${id}`);
    running = [{ schedule_id: id, recording_id: 7, elapsed_seconds: 65, scheduled_duration: 60, file_path: '/r/a.ts' }];
    await trigger();
    await until(() => expect(section('Currently Recording')).not.toBeNull());
    const active = within(section('Currently Recording')!).getByRole('article', { name: 'Evening News' });
    expect(section('Upcoming')).toBeNull();
    expect(within(active).getByText('REC')).toBeTruthy();
    expect(within(active).getByRole('button', { name: 'Stop recording' })).toBeTruthy();
    await until(() => expect(within(active).getByText('1:05 / 1m')).toBeTruthy());
    expect(screen.getByText('1 active')).toBeTruthy();
  });

  it('shows a catch-up download with DL, its media percentage, size and speed', async () => {
    const id = await storedSchedule({ status: 'recording', scheduled_start: now() - 7200, scheduled_end: now() - 3600 });
    running = [
      { schedule_id: id, recording_id: 3, elapsed_seconds: 40, scheduled_duration: 3600, progress_seconds: 900.7, progress_bytes: 1536, speed_bytes: 512000 },
    ];
    open();
    await until(() => expect(screen.getByText('Download in progress')).toBeTruthy());
    const download = card('Evening News');
    expect(within(download).getByText('DL')).toBeTruthy();
    expect(within(download).getByRole('button', { name: 'Cancel download' })).toBeTruthy();
    expect(within(download).getByText('15:00 / 1h 0m (25%)')).toBeTruthy();
    expect(within(download).getByRole('progressbar').getAttribute('aria-valuenow')).toBe('25');
    expect(within(download).getByText('Size: 1.5 KB')).toBeTruthy();
    expect(within(download).getByText('Speed: 500.0 KB/s')).toBeTruthy();
  });

  it.each(['recording', 'scheduled'])('shows "Until stopped" for an until-stopped schedule that is %s', async (status) => {
    const id = await storedSchedule({ status, scheduled_end: 0, scheduled_start: now() - 10 });
    running = status === 'recording' ? [{ schedule_id: id, recording_id: 1, elapsed_seconds: 10, scheduled_duration: 0 }] : [];
    open();
    await until(() => expect(within(card('Evening News')).getByText('Until stopped')).toBeTruthy());
    expect(within(card('Evening News')).getByText(status === 'recording' ? 'REC' : 'Scheduled')).toBeTruthy();
  });

  it('filters by one-time and repeating schedules, with paddings and the next runs', async () => {
    await storedSchedule({ program_title: 'Single', start_padding_sec: 0, end_padding_sec: 0 });
    const start = now() + 7200;
    await storedSchedule({ program_title: 'Repeating', recurrence: 'every:10', scheduled_start: start, scheduled_end: start + 60, start_padding_sec: 30, end_padding_sec: 90 });
    open();
    await until(() => expect(screen.getByRole('button', { name: 'All (2)' })).toBeTruthy());
    expect(screen.getByRole('button', { name: 'One-time (1)' })).toBeTruthy();
    expect(within(card('Single')).queryByText(/Padding/)).toBeNull();
    const repeating = card('Repeating');
    expect(repeating.querySelector('.dvr-card-padding')!.textContent).toBe('Padding: +30s start, +90s end');
    expect(within(repeating).getByText('🔄 Every 10 days')).toBeTruthy();
    expect(within(repeating).getAllByText(/^📅 /)).toHaveLength(3);

    fireEvent.click(screen.getByRole('button', { name: 'Recurring (1)' }));
    expect(screen.queryByRole('article', { name: 'Single' })).toBeNull();
    expect(card('Repeating')).toBeTruthy();
    desktopWrites(`DELETE FROM dvr_schedules WHERE recurrence IS NOT NULL`);
    db.events.notify('dvr_schedules', 'delete');
    await until(() => expect(screen.getByText('No Recurring Recordings Scheduled')).toBeTruthy());
    expect(screen.getByText('Change your filter or schedule new ones from the TV guide')).toBeTruthy();
  });
});

describe('changing a schedule', () => {
  it('opens the editor on every:14, sends no recurrence for "once", and closes once stored', async () => {
    const id = await storedSchedule({ recurrence: 'every:14', start_padding_sec: 30, end_padding_sec: 120 });
    open();
    await until(() => expect(card('Evening News')).toBeTruthy());
    fireEvent.click(within(card('Evening News')).getByRole('button', { name: 'Edit padding' }));
    const editor = screen.getByRole('dialog', { name: 'Edit recording' });
    const recurrence = within(editor).getByLabelText('Recurrence') as HTMLSelectElement;
    expect(recurrence.value).toBe('every');
    expect((within(editor).getByLabelText('Days') as HTMLInputElement).value).toBe('14');
    expect((within(editor).getByLabelText(/^Start padding/) as HTMLInputElement).value).toBe('30');

    fireEvent.change(recurrence, { target: { value: 'once' } });
    expect(within(editor).queryByLabelText('Days')).toBeNull();
    fireEvent.change(within(editor).getByLabelText(/^End padding/), { target: { value: '600' } });
    fireEvent.click(within(editor).getByRole('button', { name: 'Save Changes' }));
    await until(() => expect(screen.queryByRole('dialog', { name: 'Edit recording' })).toBeNull());
    expect(sent('update_schedule_settings')).toEqual([{ id, startPaddingSec: 30, endPaddingSec: 600, recurrence: null }]);
  });

  it('keeps the editor open and says so when the desktop refuses the change', async () => {
    await storedSchedule();
    refused.add('update_schedule_settings');
    open();
    await until(() => expect(card('Evening News')).toBeTruthy());
    fireEvent.click(within(card('Evening News')).getByRole('button', { name: 'Edit padding' }));
    fireEvent.change(screen.getByLabelText('Recurrence'), { target: { value: 'daily' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));
    await until(() => expect(screen.getByText('Failed to update schedule settings')).toBeTruthy());
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Error' })).getByRole('button', { name: 'OK' }));
    expect(screen.getByRole('dialog', { name: 'Edit recording' })).toBeTruthy();
    expect((screen.getByLabelText('Recurrence') as HTMLSelectElement).value).toBe('daily');
    expect(screen.getByRole('button', { name: 'Save Changes' })).toHaveProperty('disabled', false);
  });

  it.each([
    ['stored', false, 'canceled'],
    ['refused', true, 'scheduled'],
  ])('asks before cancelling; a cancel the desktop %s', async (_name, refuse, status) => {
    const id = await storedSchedule();
    if (refuse) refused.add('cancel_recording');
    open();
    await until(() => expect(card('Evening News')).toBeTruthy());
    fireEvent.click(within(card('Evening News')).getByRole('button', { name: 'Cancel Recording' }));
    const question = screen.getByRole('alertdialog', { name: 'Cancel Recording' });
    expect(within(question).getByText('Are you sure you want to cancel this recording?')).toBeTruthy();
    expect(sent('cancel_recording')).toEqual([]);
    fireEvent.click(within(question).getByRole('button', { name: 'Cancel Recording' }));
    await until(() => expect(sent('cancel_recording')).toEqual([{ id }]));
    if (!refuse) desktopWrites(`UPDATE dvr_schedules SET status = 'canceled' WHERE id = ${id}`);
    if (refuse) await until(() => expect(screen.getByText('Failed to cancel recording')).toBeTruthy());
    else await until(() => expect(screen.getByText('No scheduled recordings')).toBeTruthy());
    expect((await db.dvrSchedules.get(id))?.status).toBe(status);
  });
});

describe('the top bar', () => {
  afterEach(() => useDownloadsStore.setState({ downloads: [] }));

  it.each([
    ['one of three downloading', ['downloading', 'completed', 'paused'], '1', false],
    ['none downloading', ['completed', 'failed'], '2', true],
  ])('counts the downloads on their tab: %s', async (_name, statuses, shown, quiet) => {
    useDownloadsStore.setState({
      downloads: statuses.map((status, i) => ({ id: `d${i}`, title: `Film ${i}`, status }) as unknown as DownloadRecord),
    });
    open();
    const badge = within(screen.getByRole('tab', { name: /Downloads/ })).getByText(shown);
    expect(badge.classList.contains('quiet')).toBe(quiet);
  });

  it('shows no badge on the Downloads tab without downloads', async () => {
    open();
    expect(screen.getByRole('tab', { name: 'Downloads' }).querySelector('.dvr-tab-badge')).toBeNull();
  });
});
