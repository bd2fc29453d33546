// The quality ordering over the real schema: failover groups rewritten best
// first by resolution or by bitrate, members without facts last, the preview
// shown before anything is written, and a refused write leaving the stored
// order as it was behind "Sort Failed".
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import '../i18n/setup';
import { db } from '../data/database';
import { insertRows, useTestDatabase } from '../data/testing/testDatabase';
import { useModalDialog } from '../common/useModalDialog';
import { computeProbeHealth } from './probeHealth';
import { ProbeFooterActions } from './ProbeFooterActions';
import { buildSortPreview, qualityFacts, SORT_MODE_KEY } from './qualityOrder';

const database = useTestDatabase();
afterEach(() => {
  cleanup();
  localStorage.removeItem(SORT_MODE_KEY);
});

const insert = (table: string, rows: Record<string, unknown>[]) => insertRows(database.t, table, rows);

beforeEach(() => {
  insert('channels', ['hd', 'fhd', 'sd', 'fast', 'big', 'bare'].map((id) => ({ stream_id: id, source_id: 's', name: `Channel ${id}` })));
  insert('failover_groups', [{ group_id: 'news', name: 'News', created_at: 1 }, { group_id: 'film', name: 'Film', created_at: 2 }]);
  insert('failover_group_members', [
    { group_id: 'news', stream_id: 'hd', priority: 0 },
    { group_id: 'news', stream_id: 'bare', priority: 1 },
    { group_id: 'news', stream_id: 'fhd', priority: 2 },
    { group_id: 'news', stream_id: 'sd', priority: 3 },
    { group_id: 'film', stream_id: 'big', priority: 0 },
    { group_id: 'film', stream_id: 'fast', priority: 1 },
  ]);
  insert('channelMetadata', [
    { stream_id: 'hd', source_id: 's', resolution_width: 1280, resolution_height: 720, fps: 25, audio_channels: 'Stereo', bitrate_kbps: 2500 },
    { stream_id: 'fhd', source_id: 's', resolution_width: 1920, resolution_height: 1080, fps: 50, audio_channels: '5.1', video_bitrate_kbps: 4500 },
    { stream_id: 'sd', source_id: 's', resolution_width: 720, resolution_height: 576 },
    { stream_id: 'fast', source_id: 's', resolution_width: 1280, resolution_height: 720, video_bitrate_kbps: 8000 },
    { stream_id: 'big', source_id: 's', resolution_width: 1920, resolution_height: 1080, video_bitrate_kbps: 3000 },
  ]);
});

const order = (groups: Awaited<ReturnType<typeof buildSortPreview>>) =>
  Object.fromEntries(groups.map((g) => [g.label, g.channels.map((c) => c.stream_id)]));

describe('the quality ordering', () => {
  it('orders by resolution, bitrate breaking ties; a member without facts goes last with no text', async () => {
    const groups = await buildSortPreview('failover', 'resolution', 'all');
    expect(order(groups)).toEqual({ news: ['fhd', 'hd', 'sd', 'bare'], film: ['big', 'fast'] });
    expect(groups[0].channels.map((c) => c.quality)).toEqual(['1920×1080 · 50 fps · 5.1 · 4.5 Mbps', '1280×720 · 25 fps · Stereo · 2.5 Mbps', '720×576', '']);
  });

  it('orders by bitrate first in the bitrate mode', async () => {
    expect(order(await buildSortPreview('failover', 'bitrate', 'all')).film).toEqual(['fast', 'big']);
  });

  it('writes whole Mbps from 10000 kbps up', () => {
    expect(qualityFacts({ stream_id: 'x', source_id: 's', bitrate_kbps: 12345 } as never).text).toBe('12 Mbps');
  });
});

function Footer() {
  const modal = useModalDialog();
  return (
    <>
      <ProbeFooterActions results={[]} summary={null} health={computeProbeHealth([])} scope="failover" league="all"
        selectedSources={[]} sources={new Map()} categoryNames={new Map()} modal={modal} />
      <modal.ModalComponent />
    </>
  );
}

const priorities = async () =>
  Object.fromEntries(
    (await db.query<{ stream_id: string; priority: number }>('SELECT stream_id, priority FROM failover_group_members')).map((r) => [r.stream_id, r.priority]),
  );

describe('sorting the failover groups', () => {
  it('previews the new order before "Sort Channels", then writes it', async () => {
    render(<Footer />);
    fireEvent.click(screen.getByRole('button', { name: 'Sort Failover Groups by Quality' }));
    const question = await screen.findByRole('alertdialog', { name: 'Confirm Sort' });
    const listed = [...question.querySelectorAll('li')].map((li) => li.textContent);
    expect(listed.slice(0, 4)).toEqual([
      'Channel fhd · 1920×1080 · 50 fps · 5.1 · 4.5 Mbps', 'Channel hd · 1280×720 · 25 fps · Stereo · 2.5 Mbps', 'Channel sd · 720×576', 'Channel bare',
    ]);
    expect(await priorities()).toMatchObject({ hd: 0, bare: 1, fhd: 2, sd: 3 });
    fireEvent.click(screen.getByRole('button', { name: 'Sort Channels' }));
    await screen.findByRole('button', { name: '✓ Sorted by Quality' });
    expect(await priorities()).toEqual({ fhd: 0, hd: 1, sd: 2, bare: 3, big: 0, fast: 1 });
  });

  it('shows "Sort Failed" when the write is refused, and the stored order stays', async () => {
    database.t.connection.raw.exec(
      "CREATE TRIGGER refuse BEFORE UPDATE ON failover_group_members BEGIN SELECT RAISE(ABORT, 'refused'); END",
    );
    render(<Footer />);
    fireEvent.click(screen.getByRole('button', { name: 'Sort Failover Groups by Quality' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Sort Channels' }));
    await screen.findByText('Could not reorder the channels. Check the console for details.');
    expect(screen.getByRole('dialog', { name: 'Sort Failed' })).toBeTruthy();
    await waitFor(async () => expect(await priorities()).toEqual({ hd: 0, bare: 1, fhd: 2, sd: 3, big: 0, fast: 1 }));
  });
});
