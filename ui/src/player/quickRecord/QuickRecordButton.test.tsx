// Quick record over fake DVR operations: the typed minutes held to 1..180,
// the schedule it becomes, the clash question and its three answers, stop
// before scheduling for "Stop & Record", and the desktop's words on failure.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useToastStore } from '../../common/toastStore';
import { QuickRecordButton } from './QuickRecordButton';
import { clampDuration, quickRecordRequest } from './quickRecordRules';

const dvr = vi.hoisted(() => ({
  conflict: { hasConflict: false, conflicts: [], message: null as string | null },
  failure: null as Error | null,
  order: [] as string[],
  scheduled: [] as unknown[],
  // Whether each schedule told the desktop that the user accepted a clash.
  anyway: [] as unknown[],
  checked: [] as unknown[],
}));
vi.mock('../../dvr', () => ({
  detectScheduleConflicts: async (request: unknown) => {
    dvr.checked.push(request);
    return dvr.conflict;
  },
  scheduleRecording: async (request: unknown, options?: { recordAnyway?: boolean }) => {
    dvr.order.push('schedule');
    if (dvr.failure !== null) throw dvr.failure;
    dvr.scheduled.push(request);
    dvr.anyway.push(options?.recordAnyway === true);
    return 1;
  },
  failureText: (error: unknown, fallback: string) => (error instanceof Error && error.message !== '' ? error.message : fallback),
}));

const NOW = Date.UTC(2026, 5, 1, 20, 0) / 1000;
const channel = { stream_id: '100', source_id: 'one', name: 'Lena News', direct_url: 'http://127.0.0.1:9/live/100.ts' };

beforeEach(() => {
  vi.useFakeTimers({ now: NOW * 1000, toFake: ['Date'] });
  Object.assign(dvr, { conflict: { hasConflict: false, conflicts: [], message: null }, failure: null, order: [], scheduled: [], anyway: [], checked: [] });
  useToastStore.setState({ toasts: [] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function show() {
  const onStopPlayback = vi.fn(async () => void dvr.order.push('stop'));
  render(<QuickRecordButton channel={channel} programTitle="Evening News" disabled={false} classic={false} onStopPlayback={onStopPlayback} />);
  fireEvent.click(screen.getByRole('button', { name: 'Quick record / DVR' }));
  return onStopPlayback;
}
const toasts = () => useToastStore.getState().toasts.map((t) => [t.type, t.message]);

describe('quick-record minutes', () => {
  it.each([
    ['500', 180],
    ['abc', 1],
    ['', 1],
    ['0', 1],
    ['45', 45],
    ['180', 180],
  ])('%s gives %i', (typed, minutes) => expect(clampDuration(typed)).toBe(minutes));
});

describe('the quick-record schedule', () => {
  it.each([
    ['a timed one', channel, 30, { scheduled_end: NOW + 1800, stream_url: channel.direct_url }],
    ['one until stopped', channel, 'untilStop', { scheduled_end: 0, stream_url: channel.direct_url }],
    ['a portal channel, which gets no address', { ...channel, direct_url: 'stalker_ch:1' }, 5, { scheduled_end: NOW + 300, stream_url: undefined }],
  ] as const)('%s', (_name, ch, minutes, expected) => {
    const request = quickRecordRequest(ch, 'T', NOW, minutes);
    expect(request).toMatchObject({ source_id: 'one', channel_id: '100', channel_name: 'Lena News', program_title: 'T', scheduled_start: NOW, start_padding_sec: 0, end_padding_sec: 0, scheduled_end: expected.scheduled_end });
    expect(request.stream_url).toBe(expected.stream_url);
  });
});

describe('QuickRecordButton', () => {
  it('checks five minutes from now, then schedules the chosen minutes under the programme title', async () => {
    show();
    const minutes = await screen.findByRole('spinbutton', { name: 'Duration (minutes)' });
    expect(dvr.checked).toMatchObject([{ scheduled_start: NOW, scheduled_end: NOW + 300, start_padding_sec: 0, end_padding_sec: 0 }]);
    expect(screen.getByText('Record Lena News')).toBeTruthy();
    fireEvent.change(minutes, { target: { value: '500' } });
    fireEvent.blur(minutes);
    expect((minutes as HTMLInputElement).value).toBe('180');
    fireEvent.click(screen.getByRole('button', { name: 'Start recording' }));
    await waitFor(() => expect(dvr.scheduled).toHaveLength(1));
    expect(dvr.scheduled[0]).toMatchObject({ program_title: 'Evening News', scheduled_end: NOW + 180 * 60 });
    expect(dvr.anyway).toEqual([false]);
    await waitFor(() => expect(toasts()).toEqual([['success', 'Recording Scheduled: Recording scheduled for 180 minutes']]));
  });

  it('on a clash asks first; "Stop & Record" stops playback before scheduling', async () => {
    dvr.conflict = { hasConflict: true, conflicts: [], message: 'Conflict: the source records already' };
    const stop = show();
    expect(await screen.findByText('Scheduling Conflict')).toBeTruthy();
    expect(screen.getByText('the source records already')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Stop & Record' }));
    fireEvent.click(await screen.findByRole('checkbox', { name: 'Record until Stop' }));
    expect((screen.getByRole('spinbutton', { name: 'Duration (minutes)' }) as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Start recording' }));
    await waitFor(() => expect(toasts()).toEqual([['success', 'Recording Scheduled: Recording until you stop it']]));
    expect(stop).toHaveBeenCalledTimes(1);
    expect(dvr.order).toEqual(['stop', 'schedule']);
    expect(dvr.scheduled[0]).toMatchObject({ scheduled_end: 0 });
    expect(dvr.anyway).toEqual([true]);
  });

  it.each([
    ['Ignore', true],
    ['Cancel', false],
  ])('on a clash "%s" opens the dialog: %s, and never stops playback', async (answer, opens) => {
    dvr.conflict = { hasConflict: true, conflicts: [], message: '' };
    const stop = show();
    expect(await screen.findByText('This source has a 1 connection limit. Use Stop & Record to stop the playback and watch in DVR tab while recording.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: answer }));
    if (opens) expect(await screen.findByRole('button', { name: 'Start recording' })).toBeTruthy();
    else await waitFor(() => expect(screen.queryByText('Scheduling Conflict')).toBeNull());
    expect(screen.queryByRole('button', { name: 'Start recording' }) !== null).toBe(opens);
    if (opens) {
      // The desktop would refuse the clash unless told that the user chose it.
      fireEvent.click(screen.getByRole('button', { name: 'Start recording' }));
      await waitFor(() => expect(dvr.anyway).toEqual([true]));
    }
    expect(stop).not.toHaveBeenCalled();
  });

  it("shows the desktop's reason when scheduling fails", async () => {
    dvr.failure = new Error('Failed to schedule recording: disk full');
    show();
    fireEvent.click(await screen.findByRole('button', { name: 'Start recording' }));
    await waitFor(() => expect(toasts()).toEqual([['error', 'Recording Failed: Failed to schedule recording: disk full']]));
  });
});
