// The probe manager over the real schema and a desktop that answers the probe
// commands and sends the scan's events: a scan fills the table and the
// dashboard, dead channels are disabled in one write, a late user-agent
// answer for another row is dropped, and closing during a scan asks first.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import type { UserAgentProbeResult } from '../probe';
import { ChannelProbeManager } from './ChannelProbeManager';

const database = useTestDatabase();
let desktop: FakeDesktop;
let uaAnswers: Map<string, (answers: UserAgentProbeResult[]) => void>;

beforeEach(() => {
  uaAnswers = new Map();
  const insert = database.t.connection.raw.prepare(
    'INSERT INTO channels (stream_id, source_id, name, category_ids, enabled, direct_url) VALUES (?, ?, ?, ?, ?, ?)',
  );
  for (const [id, enabled] of [['s_1', 1], ['s_2', 1], ['s_3', 1]] as const) {
    insert.run(id, 's', `Channel ${id}`, '["news"]', enabled, `http://127.0.0.1:9/${id}.ts`);
  }
  (window as { storage?: unknown }).storage = {
    getSources: async () => ({ success: true, data: [{ id: 's', name: 'Loopback list', type: 'm3u', enabled: true }] }),
  };
  desktop = installFakeDesktop((cmd, args) => {
    if (cmd === 'start_channel_probe') return 'Probe started';
    if (cmd === 'check_probe_ffmpeg_status') return { available: true, binary_path: '/usr/bin/ffmpeg', version: 'ffmpeg' };
    if (cmd === 'probe_stream_user_agents') return new Promise((resolve) => uaAnswers.set(String(args.url), resolve));
    if (cmd === 'bulk_upsert_channel_metadata') return 1;
    return null;
  });
});
afterEach(() => {
  cleanup();
  removeFakeDesktop();
  delete (window as { storage?: unknown }).storage;
});

const scanId = () => {
  const start = desktop.calls.find((c) => c.cmd === 'start_channel_probe');
  return (start?.args.options as { scan_id: string }).scan_id;
};
const probed = (id: string, status: string, extra: Record<string, unknown> = {}) => ({
  stream_id: id, source_id: 's', name: `Channel ${id}`, url: `http://127.0.0.1:9/${id}.ts`, status, scan_id: scanId(), ...extra,
});

async function runScan(extra: () => ReturnType<typeof probed>[] = () => []) {
  fireEvent.click(await screen.findByRole('button', { name: 'Start Probe' }));
  await waitFor(() => expect(scanId()).toBeDefined());
  await screen.findByText('Probing Streams...');
  act(() => {
    desktop.emit('probe:progress', { current: 3, total: 3, alive: 1, dead: 2, geoblocked: 0, drm: 0, placeholder: 0, channels_per_sec: 1.5, elapsed_ms: 2000, eta_secs: 0, active_stream_name: 'x', scan_id: scanId() });
    desktop.emit('probe:batch', [
      probed('s_1', 'alive', { quality_label: '1080p', resolution: '1080p', fps: 50, latency_ms: 100 }),
      probed('s_2', 'dead', { error_reason: 'HTTP 404' }),
      probed('s_3', 'dead'),
      ...extra(),
    ]);
    desktop.emit('probe:finished', { total: 3, alive: 1, dead: 2, geoblocked: 0, drm: 0, placeholder: 0, health_score: 5, scan_id: scanId() });
  });
  await screen.findByText('Probe Completed');
}

const renderManager = (onClose = vi.fn(), onPlayChannel: (channel: { stream_id: string }) => void = () => {}) =>
  render(<ChannelProbeManager isOpen onClose={onClose} initialSourceId="s" initialCategoryId="news" onPlayChannel={onPlayChannel} />);

describe('ChannelProbeManager', () => {
  it('runs a scan of the chosen category and disables its dead channels in one write', async () => {
    renderManager();
    await screen.findByText('3 Channels');
    await runScan();
    const rows = document.querySelectorAll('.cpm-row');
    expect([...rows].map((r) => r.getAttribute('data-stream-id'))).toEqual(['s_1', 's_2', 's_3']);
    expect(screen.getByText('1 alive (33%), 2 dead')).toBeTruthy();
    expect(desktop.listening()).toBe(0);

    fireEvent.click(screen.getByRole('button', { name: 'Disable Dead Channels (2)' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Disable 2 Channels' }));
    await screen.findByText('Successfully disabled 2 dead channels.');
    const stored = await db.query<{ stream_id: string; enabled: number }>('SELECT stream_id, enabled FROM channels ORDER BY stream_id');
    expect(stored.map((r) => [r.stream_id, r.enabled])).toEqual([['s_1', 1], ['s_2', 0], ['s_3', 0]]);
    expect(database.heard.filter((h) => h.tableName === 'channels')).toHaveLength(1);
  });

  it('shows only the latest row’s user-agent answers; an older request’s answer is dropped', async () => {
    renderManager();
    await screen.findByText('3 Channels');
    await runScan();
    const uaButton = (id: string) => within(document.querySelector(`[data-stream-id="${id}"]`) as HTMLElement).getByRole('button', { name: /Compare user-agents/ });
    fireEvent.click(uaButton('s_1'));
    fireEvent.click(uaButton('s_2'));
    await waitFor(() => expect(uaAnswers.size).toBe(2));
    const answer = (label: string, status: string): UserAgentProbeResult => ({
      id: 'source', label, user_agent: 'VLC/3.0.18 LibVLC/3.0.18', status, http_status: 200, latency_ms: 12, error_reason: null,
    });
    await act(async () => uaAnswers.get('http://127.0.0.1:9/s_2.ts')!([answer('second', 'dead')]));
    await act(async () => uaAnswers.get('http://127.0.0.1:9/s_1.ts')!([answer('first', 'alive')]));
    const panel = document.querySelector('.cpm-ua-panel') as HTMLElement;
    expect(panel.closest('tr')?.previousElementSibling?.getAttribute('data-stream-id')).toBe('s_2');
    expect(within(panel).getByText('Source user-agent')).toBeTruthy();
    expect(within(panel).getAllByText('Dead')).toHaveLength(1);
    expect(within(panel).queryByText('Alive')).toBeNull();
  });

  it('asks before closing during a scan; "Cancel Probe & Close" cancels it and closes', async () => {
    const onClose = vi.fn();
    renderManager(onClose);
    await screen.findByText('3 Channels');
    fireEvent.click(screen.getByRole('button', { name: 'Start Probe' }));
    await screen.findByText('Probing Streams...');
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    await screen.findByText('A channel probe is still running. What would you like to do?');
    expect(screen.getByRole('button', { name: 'Keep Scanning' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Run in Background' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel Probe & Close' }));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(desktop.calls.some((c) => c.cmd === 'cancel_channel_probe')).toBe(true);
  });

  it('plays the channel of a row and closes; a row whose channel is not among the targets has no play button', async () => {
    const onClose = vi.fn();
    const played: string[] = [];
    renderManager(onClose, (channel) => played.push(channel.stream_id));
    await screen.findByText('3 Channels');
    // A result of a channel the library no longer holds.
    await runScan(() => [{ ...probed('s_1', 'alive'), stream_id: 'gone_1', name: 'Gone' }]);
    const actions = (id: string) => within(document.querySelector(`[data-stream-id="${id}"]`) as HTMLElement);
    expect(actions('gone_1').queryByRole('button', { name: 'Play preview' })).toBeNull();
    fireEvent.click(actions('s_1').getByRole('button', { name: 'Play preview' }));
    expect(played).toEqual(['s_1']);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('"Run in Background" closes the screen and the scan goes on saving badges', async () => {
    const onClose = vi.fn();
    const view = renderManager(onClose);
    await screen.findByText('3 Channels');
    fireEvent.click(screen.getByRole('button', { name: 'Start Probe' }));
    await screen.findByText('Probing Streams...');
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Run in Background' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    view.rerender(<ChannelProbeManager isOpen={false} onClose={onClose} initialSourceId="s" initialCategoryId="news" />);
    expect(document.querySelector('.cpm-dialog')).toBeNull();
    await act(async () => desktop.emit('probe:batch', [probed('s_1', 'alive', { quality_label: '720p' })]));
    await waitFor(() => expect(desktop.calls.filter((c) => c.cmd === 'bulk_upsert_channel_metadata')).toHaveLength(1));
    expect(desktop.calls.some((c) => c.cmd === 'cancel_channel_probe')).toBe(false);
  });
});
