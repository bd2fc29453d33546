// The programme menu on the real schema with a desktop that records what it
// is sent: which entries a programme gets, and the schedule path through
// the options dialog, the conflict question and the closing message.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import { i18nSetup } from '../i18n';
import type { ChannelRow } from '../live';
import { ProgramMenu } from './ProgramMenu';

useTestDatabase();
beforeAll(() => i18nSetup());
let desktop: FakeDesktop;
let conflict: { has_conflict: boolean; message?: string } = { has_conflict: false };

beforeEach(async () => {
  conflict = { has_conflict: false };
  desktop = installFakeDesktop((cmd) => {
    if (cmd === 'check_schedule_conflicts') return { ...conflict, conflicts: [] };
    if (cmd === 'schedule_recording') return 9;
    return null;
  });
  await db.channels.put({ stream_id: 'src_1', source_id: 'src', name: 'One', direct_url: 'http://127.0.0.1:9/live/1.ts', tv_archive: 1 });
  await db.channels.put({ stream_id: 'portal_2', source_id: 'portal', name: 'Two', direct_url: 'stalker_ch:ffmpeg http://127.0.0.1:9/ch/2' });
});
afterEach(() => {
  cleanup();
  removeFakeDesktop();
});

const HOUR = 3_600_000;
const programAt = (offsetMs: number) => {
  const start = Math.floor((Date.now() + offsetMs) / 60_000) * 60_000;
  return { id: `p${offsetMs}`, stream_id: 'src_1', title: 'Evening News', start: new Date(start).toISOString(), end: new Date(start + HOUR).toISOString() };
};
const channelOf = (id: string, archive: boolean) =>
  ({ stream_id: id, source_id: id.split('_')[0], name: id === 'src_1' ? 'One' : 'Two', tv_archive: archive ? 1 : 0 }) as unknown as ChannelRow;

// The menu of a programme starting offsetMs from now; answers its close callback and the programme shown (made
// once, so a test that crosses a minute boundary still compares with the programme it opened).
function openMenu(offsetMs: number, channel = channelOf('src_1', true)) {
  const onClose = vi.fn();
  const program = programAt(offsetMs);
  render(<ProgramMenu target={{ channel, program, at: { x: 20, y: 20 } }} onClose={onClose} />);
  return { onClose, program };
}
const entries = async () => {
  await screen.findByRole('menuitem', { name: 'Track Show' });
  return screen.getAllByRole('menuitem').map((item) => item.textContent?.replace(/^\p{Extended_Pictographic}\uFE0F?/u, ''));
};
const scheduled = () => desktop.calls.filter((call) => call.cmd === 'schedule_recording').map((call) => call.args.request as Record<string, unknown>);

describe('the entries of a programme', () => {
  it.each([
    ['a past programme of a catch-up channel', -2 * HOUR, true, true],
    ['a programme that has not started', HOUR, true, false],
    ['a past programme of a channel without catch-up', -2 * HOUR, false, false],
  ])('%s', async (_, offset, archive, offered) => {
    openMenu(offset, channelOf('src_1', archive));
    const shown = await entries();
    expect(shown[0]).toBe('Schedule Recording');
    expect(shown.includes('Download Catchup')).toBe(offered);
    expect(shown.at(-1)).toBe('Cancel');
  });
});

describe('scheduling from the menu', () => {
  const confirmOptions = async () => {
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Schedule Recording' }));
    const dialog = await screen.findByRole('dialog', { name: 'Schedule Recording' });
    fireEvent.change(within(dialog).getByLabelText('Recurrence'), { target: { value: 'daily' } });
    fireEvent.click(within(within(dialog).getByRole('group', { name: 'Start padding' })).getByRole('button', { name: '2m' }));
    fireEvent.click(within(dialog).getByRole('button', { name: /Schedule$/ }));
  };

  it('stores the programme with the chosen repeat and padding, and says so', async () => {
    const { onClose, program } = openMenu(HOUR);
    await confirmOptions();
    expect(await screen.findByText('Evening News has been scheduled')).toBeTruthy();
    const [request] = scheduled();
    const start = program.start;
    expect(request).toMatchObject({
      channel_id: 'src_1',
      program_title: 'Evening News',
      recurrence: 'daily',
      start_padding_sec: 120,
      scheduled_start: Date.parse(start) / 1000,
      stream_url: null,
    });
    expect(desktop.calls.find((call) => call.cmd === 'schedule_recording')?.args).not.toHaveProperty('recordAnyway');
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(onClose).toHaveBeenCalled();
  });

  it.each([
    ['Conflict: 1 overlapping recording', '1 overlapping recording'],
    [undefined, 'This program conflicts with an existing recording.'],
  ])('asks about a conflict (%s) and stores only on "Ignore and Record"', async (message, shown) => {
    conflict = { has_conflict: true, message };
    const { onClose } = openMenu(HOUR);
    await confirmOptions();
    const question = await screen.findByRole('alertdialog', { name: 'Scheduling conflict' });
    expect(within(question).getByText(shown)).toBeTruthy();
    fireEvent.click(within(question).getByRole('button', { name: 'Ignore and Record' }));
    expect(await screen.findByText('Recording scheduled')).toBeTruthy();
    expect(scheduled()).toHaveLength(1);
    // The desktop refuses a clash the user was not asked about.
    expect(desktop.calls.find((call) => call.cmd === 'schedule_recording')?.args.recordAnyway).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('stores nothing when the conflict question is cancelled', async () => {
    conflict = { has_conflict: true, message: 'Conflict: busy' };
    const { onClose } = openMenu(HOUR);
    await confirmOptions();
    const question = await screen.findByRole('alertdialog', { name: 'Scheduling conflict' });
    fireEvent.click(within(question).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(scheduled()).toEqual([]);
  });

  it('says when a portal link cannot be resolved, and opens no options', async () => {
    window.storage = undefined;
    openMenu(HOUR, channelOf('portal_2', false));
    fireEvent.click(await screen.findByRole('menuitem', { name: 'Schedule Recording' }));
    expect(await screen.findByText('Scheduling failed')).toBeTruthy();
    expect(screen.getByText('Storage API not available')).toBeTruthy();
    expect(screen.queryByRole('dialog', { name: 'Schedule Recording' })).toBeNull();
    expect(desktop.calls.map((call) => call.cmd)).not.toContain('schedule_recording');
  });
});
