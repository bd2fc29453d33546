// The DVR functions on the real schema, with a desktop that records the
// commands it is sent and answers or refuses them as each test says.
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import { i18nSetup } from '../i18n';
import { useToastStore } from '../common/toastStore';
import {
  cancelRecording,
  deleteRecording,
  detectScheduleConflicts,
  getScheduledRecordings,
  scheduleRecording,
  updateDvrRecordingProgress,
  updateRecordingTitle,
  type ScheduleRequest,
} from './dvrOperations';
import { scheduleUnlessDeclined } from './scheduling/channelRecording';

const handle = useTestDatabase();
let desktop: FakeDesktop;
// What the desktop answers each command with: a value, or a refusal text.
let answers: Record<string, { value?: unknown; refuse?: string }>;

beforeAll(() => i18nSetup());
beforeEach(() => {
  answers = {};
  useToastStore.setState({ toasts: [] });
  desktop = installFakeDesktop((cmd) => {
    const answer = answers[cmd];
    if (answer?.refuse !== undefined) throw answer.refuse;
    return answer?.value ?? null;
  });
});
afterEach(() => removeFakeDesktop());

const sent = (cmd: string) => desktop.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.type, toast.message]);

const request = (fields: Partial<ScheduleRequest> = {}): ScheduleRequest => ({
  source_id: 'src',
  channel_id: 'src_1',
  channel_name: 'Provider Name',
  program_title: 'News',
  scheduled_start: 1_000,
  scheduled_end: 2_000,
  ...fields,
});

async function storedSchedule(fields: Record<string, unknown> = {}): Promise<number> {
  return db.dvrSchedules.add({
    source_id: 'src',
    channel_id: 'src_1',
    channel_name: 'Ch',
    program_title: 'Planned',
    scheduled_start: 100,
    scheduled_end: 200,
    start_padding_sec: 0,
    end_padding_sec: 0,
    status: 'scheduled',
    created_at: 1,
    ...fields,
  });
}

async function storedRecording(fields: Record<string, unknown> = {}): Promise<number> {
  return db.dvrRecordings.add({
    file_path: '/rec/news.ts',
    filename: 'news.ts',
    channel_name: 'Ch',
    program_title: 'News',
    actual_start: 100,
    status: 'completed',
    created_at: 1,
    ...fields,
  });
}

describe('scheduling a recording', () => {
  beforeEach(async () => {
    await db.dvrSettings.put({ key: 'default_start_padding_sec', value: '90' });
    await db.dvrSettings.put({ key: 'default_end_padding_sec', value: '600' });
    answers.schedule_recording = { value: 41 };
  });

  it.each([
    ['no paddings take the stored defaults', {}, [90, 600]],
    ['null paddings take the stored defaults', { start_padding_sec: null, end_padding_sec: null }, [90, 600]],
    ['a given 0 stays 0', { start_padding_sec: 0, end_padding_sec: 0 }, [0, 0]],
    ['given paddings are kept', { start_padding_sec: 15, end_padding_sec: 30 }, [15, 30]],
  ] as const)('%s', async (_, paddings, [start, end]) => {
    handle.heard.length = 0;
    expect(await scheduleRecording(request(paddings))).toBe(41);
    const [{ request: stored }] = sent('schedule_recording') as { request: Record<string, unknown> }[];
    expect([stored.start_padding_sec, stored.end_padding_sec]).toEqual([start, end]);
    expect(handle.heard).toContainEqual({ tableName: 'dvr_schedules', type: 'add' });
  });

  it.each([
    ['an alias replaces the provider name', 'Evening News HD', 'Evening News HD'],
    ['an empty alias keeps the given name', '', 'Provider Name'],
  ])('%s', async (_, alias, expected) => {
    await db.channels.put({ stream_id: 'src_1', source_id: 'src', name: 'Provider Name', alias, direct_url: 'http://h/1' });
    await scheduleRecording(request());
    const [{ request: stored }] = sent('schedule_recording') as { request: Record<string, unknown> }[];
    expect(stored.channel_name).toBe(expected);
  });

  it('passes a refusal on unchanged and announces nothing', async () => {
    answers.schedule_recording = { refuse: 'Failed to schedule recording: disk full' };
    handle.heard.length = 0;
    await expect(scheduleRecording(request())).rejects.toBe('Failed to schedule recording: disk full');
    expect(handle.heard.filter((change) => change.tableName === 'dvr_schedules')).toEqual([]);
  });
});

describe("a clash with the source's connections", () => {
  it.each([
    ['no clash is stored as asked', false, true, [{}]],
    ['an accepted clash tells the desktop that the user chose it', true, true, [{ recordAnyway: true }]],
    ['a declined clash stores nothing', true, false, []],
  ] as const)('%s', async (_, clash, accept, expected) => {
    answers.check_schedule_conflicts = { value: { has_conflict: clash, conflicts: [], message: clash ? '1 overlapping' : null } };
    answers.schedule_recording = { value: 5 };
    const asked: string[] = [];
    const stored = await scheduleUnlessDeclined(request(), async (message) => {
      asked.push(message);
      return accept;
    });
    expect(stored).toBe(expected.length === 1);
    expect(asked.length).toBe(clash ? 1 : 0);
    expect(sent('schedule_recording').map(({ request: _request, ...rest }) => rest)).toEqual(expected);
  });
});

describe('conflicts when the desktop cannot answer', () => {
  beforeEach(() => {
    answers.check_schedule_conflicts = { refuse: 'state not managed: DvrState' };
  });

  it('one overlapping schedule fills a source with no stored limit', async () => {
    const planned = await storedSchedule();
    const result = await detectScheduleConflicts(request({ scheduled_start: 150, scheduled_end: 250 }));
    expect(result.hasConflict).toBe(true);
    expect(result.conflicts.map((row) => row.id)).toEqual([planned]);
    expect(result.message).toBe('Source allows 1 connection(s), but 1 recording(s) already scheduled.');
  });

  it.each([
    ['windows that only touch do not overlap', null, { scheduled_start: 200, scheduled_end: 300 }, false],
    ['the padded window reaches back into the schedule', null, { scheduled_start: 210, scheduled_end: 300, start_padding_sec: 20 }, true],
    ['a limit of 2 leaves room for a second', '2', { scheduled_start: 150, scheduled_end: 250 }, false],
    ['an unreadable limit allows one, as the desktop reads it', 'many', { scheduled_start: 150, scheduled_end: 250 }, true],
    ['an empty limit allows one', '', { scheduled_start: 150, scheduled_end: 250 }, true],
  ] as const)('%s', async (_, limit, window, conflict) => {
    if (limit !== null) await db.sourcesMeta.put({ source_id: 'src', max_connections: limit });
    await storedSchedule();
    expect((await detectScheduleConflicts(request(window))).hasConflict).toBe(conflict);
  });

  it('counts only planned and running schedules of the same source', async () => {
    await storedSchedule({ status: 'canceled' });
    await storedSchedule({ status: 'completed' });
    await storedSchedule({ source_id: 'other' });
    const result = await detectScheduleConflicts(request({ scheduled_start: 150, scheduled_end: 250 }));
    expect(result).toEqual({ hasConflict: false, conflicts: [] });
  });

  it('asks the desktop with the padded window and answers what it says', async () => {
    answers.check_schedule_conflicts = {
      value: { has_conflict: true, conflicts: null, message: 'you are currently watching this source' },
    };
    const result = await detectScheduleConflicts(request({ start_padding_sec: 60, end_padding_sec: 300 }));
    expect(sent('check_schedule_conflicts')).toEqual([{ sourceId: 'src', channelId: 'src_1', start: 940, end: 2300 }]);
    expect(result).toEqual({ hasConflict: true, conflicts: [], message: 'you are currently watching this source' });
  });
});

describe('changes the desktop refuses leave the row as it is', () => {
  const cases = [
    {
      name: 'cancel',
      command: 'cancel_recording',
      shown: 'Failed to cancel recording',
      row: storedSchedule,
      run: (id: number) => cancelRecording(id),
      read: async (id: number) => (await db.dvrSchedules.get(id))?.status,
      before: 'scheduled',
      withoutDesktop: 'canceled',
    },
    {
      name: 'delete',
      command: 'delete_recording',
      shown: 'Failed to delete recording',
      row: storedRecording,
      run: (id: number) => deleteRecording(id, true),
      read: async (id: number) => (await db.dvrRecordings.get(id))?.status,
      before: 'completed',
      withoutDesktop: undefined,
    },
    {
      name: 'rename',
      command: 'update_recording_title',
      shown: 'Failed to rename recording',
      row: storedRecording,
      run: (id: number) => updateRecordingTitle(id, 'Renamed'),
      read: async (id: number) => (await db.dvrRecordings.get(id))?.program_title,
      before: 'News',
      withoutDesktop: 'Renamed',
    },
  ];

  it.each(cases)('$name: an unknown refusal shows the fallback text', async (c) => {
    const id = await c.row();
    answers[c.command] = { refuse: '' };
    expect(await c.run(id)).toBe(false);
    expect(await c.read(id)).toBe(c.before);
    expect(toasts()).toEqual([['error', c.shown]]);
  });

  it.each(cases)('$name: the desktop’s own error is shown in the user’s words', async (c) => {
    const id = await c.row();
    answers[c.command] = { refuse: 'Recording not found' };
    expect(await c.run(id)).toBe(false);
    expect(await c.read(id)).toBe(c.before);
    expect(toasts()).toEqual([['error', 'Recording not found']]);
  });

  it.each(cases)('$name: without the desktop the row itself changes', async (c) => {
    const id = await c.row();
    removeFakeDesktop();
    expect(await c.run(id)).toBe(true);
    expect(await c.read(id)).toBe(c.withoutDesktop);
    expect(toasts()).toEqual([]);
  });

  it('a delete the desktop does is sent with the file choice and announced', async () => {
    const id = await storedRecording();
    handle.heard.length = 0;
    expect(await deleteRecording(id)).toBe(true);
    expect(sent('delete_recording')).toEqual([{ id, deleteFile: false }]);
    expect(handle.heard).toContainEqual({ tableName: 'dvr_recordings', type: 'delete' });
  });
});

describe('reading and writing rows', () => {
  it('keeps where the user is in a recording with the time in milliseconds', async () => {
    const id = await storedRecording({ duration_sec: 1200 });
    await updateDvrRecordingProgress(id, 61.7, 0);
    const row = await db.dvrRecordings.get(id);
    expect(row?.progress_seconds).toBe(61);
    expect(row?.duration_sec).toBe(1200);
    expect(Math.abs(Number(row?.last_watched_at) - Date.now())).toBeLessThan(5000);
  });

  it('lists planned and running schedules, earliest first', async () => {
    const late = await storedSchedule({ scheduled_start: 500, scheduled_end: 600 });
    const running = await storedSchedule({ scheduled_start: 100, status: 'recording' });
    await storedSchedule({ scheduled_start: 50, status: 'failed' });
    expect((await getScheduledRecordings()).map((row) => row.id)).toEqual([running, late]);
  });
});
