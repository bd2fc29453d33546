// The recorded tab on the real schema, with a desktop that answers the
// pictures and runs or refuses the commands as each test says.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../../epg/testing/fakeDesktop';
import type { ActiveRecording, DvrRecording } from '../dvrOperations';
import { DvrDashboard } from '../dashboard/DvrDashboard';
import { until } from '../testing/until';

useTestDatabase();
let desktop: FakeDesktop;
let refused: Map<string, string>;
let running: ActiveRecording[];
let made: string[];
let pending: ((value: unknown) => void) | null;
let revoked: string[];
const played: DvrRecording[] = [];

beforeEach(() => {
  refused = new Map();
  pending = null;
  running = [];
  made = [];
  revoked = [];
  played.length = 0;
  desktop = installFakeDesktop((cmd) => {
    const refusal = refused.get(cmd);
    if (refusal !== undefined) throw refusal;
    if (cmd === 'convert_recording' && pending === null) return new Promise((resolve) => (pending = resolve));
    if (cmd === 'get_active_recordings') return running;
    if (cmd === 'get_recording_thumbnail') return [0xff, 0xd8, 0xff];
    return null;
  });
  let n = 0;
  // The test window makes no object URLs: these stand in and are counted.
  Object.assign(URL, {
    createObjectURL: () => {
      const url = `blob:picture-${++n}`;
      made.push(url);
      return url;
    },
    revokeObjectURL: (url: string) => void revoked.push(url),
  });
});
afterEach(() => {
  cleanup();
  removeFakeDesktop();
});

let nextPath = 0;
async function storedRecording(fields: Record<string, unknown> = {}): Promise<number> {
  return db.dvrRecordings.add({
    file_path: `/rec/show-${++nextPath}.ts`, filename: 'show.ts', channel_name: 'News Channel',
    program_title: 'Evening News', actual_start: 1_700_000_000, actual_end: 1_700_001_800, duration_sec: 1800,
    status: 'completed', created_at: nextPath, thumbnail_path: `/rec/.thumbnails/${nextPath}.jpg`, ...fields,
  });
}

const sent = (cmd: string) => desktop.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
// Hidden too: an open dialog hides the screen behind it from the accessibility tree.
const card = (name = 'Evening News') => screen.getByRole('article', { name, hidden: true });
const dialog = () => screen.queryByRole('alertdialog') ?? screen.getByRole('dialog');

async function openRecorded() {
  const view = render(<DvrDashboard onPlay={(recording) => played.push(recording)} onClose={() => {}} />);
  fireEvent.click(await screen.findByRole('tab', { name: /^Recordings/ }));
  return view;
}

describe('the recorded tab', () => {
  it('says what to do while nothing was recorded', async () => {
    await openRecorded();
    await until(() => expect(screen.getByText('No recordings found')).toBeTruthy());
    expect(screen.getByText('Your recordings will appear here once they start or complete')).toBeTruthy();
  });

  it('shows a finished recording with its picture, badge, pills, stop reason and watched bar, and plays it', async () => {
    await storedRecording({
      stream_type: 'hls', reconnect_strategy: 'auto', stop_reason: 'stream_ended', error_message: 'EOF at 12:00',
      progress_seconds: 450,
    });
    await openRecorded();
    await until(() => expect(card().querySelector('img')?.getAttribute('src')).toBe('blob:picture-1'));
    const shown = card();
    expect(within(shown).getByText('Completed')).toBeTruthy();
    expect(within(shown).getByText('HLS')).toBeTruthy();
    expect(within(shown).getByText('Auto')).toBeTruthy();
    expect(within(shown).getByText('30 min')).toBeTruthy();
    expect(within(shown).getByText('Stream ended early').getAttribute('title')).toBe('EOF at 12:00');
    expect((shown.querySelector('.dvr-recording-watched-fill') as HTMLElement).style.width).toBe('25%');
    expect(screen.getByRole('tab', { name: /^Recordings/ }).textContent).toContain('1');
    fireEvent.click(within(shown).getByRole('button', { name: 'Play Recording' }));
    expect(played.map((r) => r.program_title)).toEqual(['Evening News']);
  });

  it.each([
    ['/rec/a.ts', 'completed', true],
    ['/rec/a.TS', 'partial', true],
    ['/rec/a.mp4', 'completed', false],
    ['/rec/a.ts', 'recording', false],
  ])('offers converting %s (%s): %s', async (file_path, status, offered) => {
    await storedRecording({ file_path, status });
    await openRecorded();
    await until(() => expect(card()).toBeTruthy());
    expect(within(card()).queryByRole('button', { name: 'Convert recording' }) !== null).toBe(offered);
    const play = status === 'recording' ? 'Play while recording' : status === 'partial' ? 'Play Partial Recording' : 'Play Recording';
    expect(within(card()).getByRole('button', { name: play })).toBeTruthy();
  });

  it('covers the card while it converts, and says why a conversion failed', async () => {
    const id = await storedRecording();
    await openRecorded();
    await until(() => expect(card()).toBeTruthy());
    fireEvent.click(within(card()).getByRole('button', { name: 'Convert recording' }));
    expect(within(card()).getByRole('menu')).toBeTruthy();
    // A click elsewhere closes the menu.
    fireEvent.mouseDown(document.body);
    expect(within(card()).queryByRole('menu')).toBeNull();

    fireEvent.click(within(card()).getByRole('button', { name: 'Convert recording' }));
    fireEvent.click(within(card()).getByRole('menuitem', { name: 'Convert to MP4' }));
    await until(() => expect(within(card()).getByText('Converting…')).toBeTruthy());
    expect(within(card()).queryByRole('button', { name: 'Convert recording' })).toBeNull();
    await act(async () => pending?.(null));
    await until(() => expect(within(card()).queryByText('Converting…')).toBeNull());

    refused.set('convert_recording', 'ffmpeg exited with status 1');
    fireEvent.click(within(card()).getByRole('button', { name: 'Convert recording' }));
    fireEvent.click(within(card()).getByRole('menuitem', { name: 'Convert to MKV' }));
    await until(() => expect(within(dialog()).getByText('Manual conversion failed: ffmpeg exited with status 1')).toBeTruthy());
    expect(sent('convert_recording')).toEqual([
      { recordingId: id, targetFormat: 'mp4' },
      { recordingId: id, targetFormat: 'mkv' },
    ]);
    expect(screen.queryByText('Converting…')).toBeNull();
    expect(within(card()).getByRole('button', { name: 'Convert recording', hidden: true })).toBeTruthy();
  });

  it.each([
    ['Delete from drive', true],
    ['Remove from list', false],
  ])('deletes with "%s"', async (choice, deleteFile) => {
    const id = await storedRecording();
    await openRecorded();
    await until(() => expect(card()).toBeTruthy());
    fireEvent.click(within(card()).getByRole('button', { name: 'Delete' }));
    expect(within(dialog()).getByText('Delete Recording File')).toBeTruthy();
    await act(async () => fireEvent.click(within(dialog()).getByRole('button', { name: choice })));
    await until(() => expect(sent('delete_recording')).toEqual([{ id, deleteFile }]));
  });

  it('only removes from the list a recording without a file, and says when deleting failed', async () => {
    const id = await storedRecording({ file_path: '' });
    refused.set('delete_recording', 'database is locked');
    await openRecorded();
    await until(() => expect(card()).toBeTruthy());
    fireEvent.click(within(card()).getByRole('button', { name: 'Delete' }));
    expect(within(dialog()).getByText('Are you sure you want to remove this recording from the list?')).toBeTruthy();
    await act(async () => fireEvent.click(within(dialog()).getByRole('button', { name: 'Remove' })));
    await until(() => expect(screen.getByText('Failed to delete recording')).toBeTruthy());
    expect(sent('delete_recording')).toEqual([{ id, deleteFile: false }]);
    expect(card()).toBeTruthy();
  });

  it.each([
    ['   ', null],
    ['  Evening News ', null],
    ['  Late News  ', 'Late News'],
  ])('renaming to %j sends %j', async (typed, title) => {
    const id = await storedRecording();
    await openRecorded();
    await until(() => expect(card()).toBeTruthy());
    fireEvent.click(within(card()).getByRole('button', { name: 'Rename Recording' }));
    const input = within(dialog()).getByRole('textbox') as HTMLInputElement;
    expect(input.value).toBe('Evening News');
    fireEvent.change(input, { target: { value: typed } });
    await act(async () => fireEvent.click(within(dialog()).getByRole('button', { name: 'Save' })));
    await act(() => new Promise((resolve) => setTimeout(resolve, 30)));
    expect(sent('update_recording_title')).toEqual(title === null ? [] : [{ id, programTitle: title }]);
  });

  it('makes each picture once and releases it when its recording leaves and when the tab goes away', async () => {
    const first = await storedRecording({ program_title: 'First' });
    await storedRecording({ program_title: 'Second' });
    const view = await openRecorded();
    await until(() => expect(made).toHaveLength(2));
    const firstUrl = card('First').querySelector('img')!.getAttribute('src')!;

    await act(async () => {
      await db.dvrRecordings.delete(first);
      db.events.notify('dvr_recordings', 'delete');
    });
    await until(() => expect(screen.queryByRole('article', { name: 'First', hidden: true })).toBeNull());
    expect(revoked).toEqual([firstUrl]);
    expect(sent('get_recording_thumbnail')).toHaveLength(2);

    view.unmount();
    expect(revoked.sort()).toEqual([...made].sort());
  });

  it('plays a recording still being written from the running card', async () => {
    const schedule = await db.dvrSchedules.add({
      source_id: 'src', channel_id: 'src_1', channel_name: 'News Channel', program_title: 'Live Show',
      scheduled_start: 1_700_000_000, scheduled_end: 4_000_000_000, start_padding_sec: 0, end_padding_sec: 0,
      status: 'recording', recurrence: null, created_at: 5, stream_url: 'http://h/live.m3u8',
    });
    running = [{ schedule_id: schedule, recording_id: 9, elapsed_seconds: 5, scheduled_duration: 60, file_path: '/rec/live.ts' }];
    render(<DvrDashboard onPlay={(recording) => played.push(recording)} onClose={() => {}} />);
    const button = await screen.findByRole('button', { name: 'Play while recording' });
    fireEvent.click(button);
    expect(played).toEqual([
      expect.objectContaining({ id: 9, file_path: '/rec/live.ts', status: 'recording', program_title: 'Live Show', actual_start: 1_700_000_000 }),
    ]);
  });
});
