// The recording options dialog as a user fills it in, the labels and texts
// it shows, and a catch-up download on the real schema with a desktop that
// records what it is sent.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../../epg/testing/fakeDesktop';
import { i18nSetup } from '../../i18n';
import { startCatchupDownload } from './programRecording';
import { ScheduleOptionsDialog } from './ScheduleOptionsDialog';
import { conflictText, describePadding, type ScheduleOptions } from './scheduleRules';

beforeAll(() => i18nSetup());
afterEach(cleanup);

describe('the padding label', () => {
  it.each([
    [0, 'start', 'On time (0s)'],
    [0, 'end', 'On time (0s)'],
    [90, 'start', '-1m 30s early'],
    [300, 'end', '+5m cushion'],
    [45, 'end', '+45s cushion'],
  ] as const)('%i seconds of %s padding read "%s"', (total, side, text) => {
    expect(describePadding(total, side)).toBe(text);
  });
});

describe('the conflict message', () => {
  it.each([
    ['Conflict: 1 overlapping recording on this source', '1 overlapping recording on this source'],
    ['CONFLICT:   2 recordings', '2 recordings'],
    ['Source allows 1 connection(s)', 'Source allows 1 connection(s)'],
    [null, 'This program conflicts with an existing recording.'],
    ['Conflict:', 'This program conflicts with an existing recording.'],
  ])('%s shows as "%s"', (message, shown) => {
    expect(conflictText(message)).toBe(shown);
  });
});

describe('the recording options dialog', () => {
  const dialog = (defaults: [number, number], onConfirm: (options: ScheduleOptions) => void) => (
    <ScheduleOptionsDialog
      programTitle="Evening News"
      channelName="One"
      timeString="18:00 - 19:00"
      defaultStartPadding={defaults[0]}
      defaultEndPadding={defaults[1]}
      onConfirm={onConfirm}
      onCancel={() => undefined}
    />
  );
  let rerender: (ui: React.ReactElement) => void = () => undefined;
  const open = (defaults: [number, number] = [90, 300]) => {
    const onConfirm = vi.fn<(options: ScheduleOptions) => void>();
    rerender = render(dialog(defaults, onConfirm)).rerender;
    return onConfirm;
  };
  const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
  const schedule = () => fireEvent.click(screen.getByRole('button', { name: /Schedule$/ }));

  it('opens on the defaults split into minutes and seconds, with the matching preset marked', () => {
    const onConfirm = open([90, 300]);
    expect([field('Start padding (min)').value, field('Start padding (sec)').value]).toEqual(['1', '30']);
    expect([field('End padding (min)').value, field('End padding (sec)').value]).toEqual(['5', '0']);
    const pressed = (group: string, label: string) =>
      screen.getByRole('group', { name: group }).querySelector(`button[aria-pressed="true"]`)?.textContent === label;
    expect(pressed('Start padding', '1m')).toBe(false);
    expect(pressed('End padding', '5m')).toBe(true);
    expect(screen.getByText('-1m 30s early')).toBeTruthy();
    schedule();
    expect(onConfirm).toHaveBeenCalledWith({ startPadding: 90, endPadding: 300, recurrence: 'once', title: 'Evening News' });
  });

  it('turns a negative padding into 0 and an emptied field, once left, into 0', () => {
    const onConfirm = open([90, 300]);
    fireEvent.change(field('Start padding (min)'), { target: { value: '-5' } });
    expect(field('Start padding (min)').value).toBe('0');
    fireEvent.change(field('End padding (min)'), { target: { value: '' } });
    expect(field('End padding (min)').value).toBe('');
    fireEvent.blur(field('End padding (min)'));
    expect(field('End padding (min)').value).toBe('0');
    schedule();
    expect(onConfirm.mock.calls[0][0]).toMatchObject({ startPadding: 30, endPadding: 0 });
  });

  it('takes saved defaults that arrive after it opened only where the user changed nothing', () => {
    const onConfirm = open([0, 0]);
    fireEvent.change(field('End padding (min)'), { target: { value: '7' } });
    fireEvent.change(screen.getByLabelText('Recurrence'), { target: { value: 'daily' } });
    fireEvent.change(field('Recording Title'), { target: { value: 'Late News' } });
    rerender(dialog([120, 300], onConfirm));
    expect([field('Start padding (min)').value, field('End padding (min)').value]).toEqual(['2', '7']);
    schedule();
    expect(onConfirm).toHaveBeenCalledWith({ startPadding: 120, endPadding: 420, recurrence: 'daily', title: 'Late News' });
  });

  it('keeps at least one day for "Every X days" and sends the count it shows', () => {
    const onConfirm = open();
    fireEvent.change(screen.getByLabelText('Recurrence'), { target: { value: 'every' } });
    const days = field('Repeat every (days)');
    expect(days.value).toBe('3');
    for (const typed of ['0', '']) {
      fireEvent.change(days, { target: { value: typed } });
      expect(days.value).toBe('1');
    }
    fireEvent.change(days, { target: { value: '14' } });
    schedule();
    expect(onConfirm.mock.calls[0][0].recurrence).toBe('every:14');
  });

  it('trims the title, falls back to the programme title when emptied, and offers Reset while it differs', () => {
    const onConfirm = open();
    const title = field('Recording Title');
    expect(screen.queryByRole('button', { name: 'Reset' })).toBeNull();
    fireEvent.change(title, { target: { value: '  Late News  ' } });
    schedule();
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(title.value).toBe('Evening News');
    fireEvent.change(title, { target: { value: '   ' } });
    schedule();
    expect(onConfirm.mock.calls.map(([options]) => options.title)).toEqual(['Late News', 'Evening News']);
  });
});

describe('a catch-up download', () => {
  useTestDatabase();
  let desktop: FakeDesktop;
  const start = Date.UTC(2026, 0, 5, 18, 0);
  const target = {
    program: { title: 'Match', start: new Date(start).toISOString(), end: new Date(start + 3_600_000).toISOString() },
    sourceId: 'tv',
    channelId: 'tv_7',
    channelName: 'Sport',
    catchupAvailable: true,
  };

  beforeEach(async () => {
    desktop = installFakeDesktop((cmd) => (cmd === 'schedule_recording' ? 5 : null));
    window.storage = {
      getSource: async () => ({ success: true, data: { id: 'tv', name: 'TV', type: 'm3u', url: 'http://127.0.0.1:9/list.m3u' } }),
    } as unknown as Window['storage'];
    await db.channels.put({
      stream_id: 'tv_7',
      source_id: 'tv',
      name: 'Sport',
      direct_url: 'http://127.0.0.1:9/live/7.ts',
      tv_archive: 1,
      catchup_source: 'http://127.0.0.1:9/archive/7.ts?start={utc}&length={duration}',
    });
  });
  afterEach(() => {
    removeFakeDesktop();
    window.storage = undefined;
  });

  it('fetches the padded window and stores the programme’s own span, without a conflict test', async () => {
    expect(await startCatchupDownload(target, 2, 5)).toBe(5);
    const [{ request }] = desktop.calls.filter((call) => call.cmd === 'schedule_recording').map((call) => call.args) as {
      request: Record<string, unknown>;
    }[];
    const from = Math.floor(start / 1000) - 120;
    expect(request.stream_url).toBe(`http://127.0.0.1:9/archive/7.ts?start=${from}&length=${67 * 60}`);
    expect(Number(request.scheduled_end) - Number(request.scheduled_start)).toBe(3600);
    expect(request).toMatchObject({ scheduled_start: start / 1000, start_padding_sec: 120, end_padding_sec: 300, recurrence: null });
    expect(desktop.calls.map((call) => call.cmd)).not.toContain('check_schedule_conflicts');
  });

  it('stores nothing for a channel that is no longer in the library', async () => {
    await expect(startCatchupDownload({ ...target, channelId: 'tv_gone' }, 0, 0)).rejects.toThrow('Channel not found');
    expect(desktop.calls.map((call) => call.cmd)).not.toContain('schedule_recording');
  });
});
