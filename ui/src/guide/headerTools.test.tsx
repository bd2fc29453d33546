// The guide header's resolution filter on the real schema, and the mode
// button that chooses where a chosen channel plays.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { i18nSetup } from '../i18n';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useToastStore } from '../common/toastStore';
import { PlayerModeButton, RefreshSourceButton, StreamProbeButton } from './GuideHeaderTools';

// The sync itself is tested with the sources; here it is a step the test lets go.
let finishRefresh: (result: { success: boolean; error?: string }) => void = () => undefined;
vi.mock('../sources', () => ({
  refreshSource: vi.fn((_: string, onStatus: (text: string) => void) => {
    onStatus('Starting...');
    onStatus('Fetching channels...');
    return new Promise((resolve) => (finishRefresh = resolve));
  }),
}));
import { filterByResolution, loadQualityLabels, type ResolutionFilter } from './resolutionFilter';

i18nSetup();
useTestDatabase();

describe('the resolution filter', () => {
  const channels = ['s_uhd', 's_fhd', 's_hd', 's_sd', 's_none'].map((stream_id) => ({ stream_id, source_id: 's', name: stream_id }));

  beforeEach(async () => {
    const labels: [string, string][] = [['s_uhd', 'UHD'], ['s_fhd', '1080p'], ['s_hd', '720p'], ['s_sd', 'SD']];
    for (const [stream_id, quality_label] of labels) {
      await db.channelMetadata.put({ stream_id, source_id: 's', quality_label, last_updated: '2026-01-01T00:00:00Z' });
    }
    // Another source's row of a channel not listed is never read.
    await db.channelMetadata.put({ stream_id: 'other_1', source_id: 'other', quality_label: '1080p', last_updated: '2026-01-01T00:00:00Z' });
  });

  it.each<[ResolutionFilter, string[]]>([
    ['all', ['s_uhd', 's_fhd', 's_hd', 's_sd', 's_none']],
    ['4k', ['s_uhd']],
    ['fhd', ['s_fhd']],
    ['hd', ['s_hd']],
    ['sd', ['s_sd']],
  ])('"%s" keeps %j', async (filter, kept) => {
    const labels = await loadQualityLabels(channels.map((c) => c.stream_id));
    expect(labels.has('other_1')).toBe(false);
    expect(filterByResolution(channels, labels, filter).map((c) => c.stream_id)).toEqual(kept);
  });

  it('reads nothing for an empty list', async () => {
    expect((await loadQualityLabels([])).size).toBe(0);
  });
});

describe('the player mode button', () => {
  afterEach(cleanup);

  const press = () => fireEvent.click(screen.getByRole('button'));
  const shown = () => [screen.getByRole('button').textContent, screen.getByRole('button').getAttribute('title')];

  it('cycles Embedded → External → Embedded while there is no pop-out, and stores each choice', () => {
    useSettingsStore.setState({ popoutMode: 'off' });
    render(<PlayerModeButton popoutAvailable={false} />);
    expect(shown()).toEqual(['Embedded', 'Embedded mode (click to swap to External)']);
    press();
    expect(useSettingsStore.getState().popoutMode).toBe('external');
    expect(shown()).toEqual(['External', 'External mode (click to swap to Embedded)']);
    press();
    expect(useSettingsStore.getState().popoutMode).toBe('off');
  });

  it('cycles Embedded → Popout → External → Embedded with the pop-out', () => {
    useSettingsStore.setState({ popoutMode: 'off' });
    render(<PlayerModeButton popoutAvailable />);
    const seen = [shown()];
    for (let i = 0; i < 3; i++) {
      press();
      seen.push(shown());
    }
    expect(seen).toEqual([
      ['Embedded', 'Embedded mode (click to swap to Popout, External)'],
      ['Popout', 'Popout mode (click to swap to External, Embedded)'],
      ['External', 'External mode (click to swap to Embedded, Popout)'],
      ['Embedded', 'Embedded mode (click to swap to Popout, External)'],
    ]);
  });

  it('shows a stored pop-out choice as Embedded while the pop-out is gone, and moves on to External', () => {
    useSettingsStore.setState({ popoutMode: 'popout' });
    render(<PlayerModeButton popoutAvailable={false} />);
    expect(shown()[0]).toBe('Embedded');
    press();
    expect(useSettingsStore.getState().popoutMode).toBe('external');
  });
});

describe('Refresh Source', () => {
  afterEach(cleanup);

  it('shows the sync\'s status while it runs, then says why it failed and lets the list be read again', async () => {
    let done = 0;
    render(<RefreshSourceButton sourceId="x" onDone={() => (done += 1)} />);
    fireEvent.click(screen.getByRole('button', { name: 'Refresh Source' }));
    const running = screen.getByRole('button', { name: 'Fetching channels...' });
    expect(running.hasAttribute('disabled')).toBe(true);
    fireEvent.click(running);
    await act(async () => finishRefresh({ success: false, error: 'HTTP 500' }));
    expect(screen.getByRole('button', { name: 'Refresh Source' }).hasAttribute('disabled')).toBe(false);
    expect(done).toBe(1);
    expect(useToastStore.getState().toasts.map((toast) => [toast.type, toast.message])).toContainEqual(['error', 'Channel sync failed: HTTP 500']);
  });
});

describe('Stream Probe', () => {
  afterEach(() => {
    cleanup();
    delete window.openChannelProbe;
  });

  it('is absent until the probe screen installs its opener, then opens it on the category or on the listed channels', () => {
    const { rerender } = render(<StreamProbeButton target={{ sourceId: 'x', categoryKey: 'x_7' }} />);
    expect(screen.queryByRole('button')).toBeNull();
    const opened: unknown[][] = [];
    window.openChannelProbe = (...args: unknown[]) => void opened.push(args);
    rerender(<StreamProbeButton target={{ sourceId: 'x', categoryKey: 'x_7' }} />);
    fireEvent.click(screen.getByRole('button', { name: 'Stream Probe' }));
    const listed = [{ stream_id: 'x_1' }];
    rerender(<StreamProbeButton target={{ categoryKey: '__favorites__', channels: listed }} />);
    fireEvent.click(screen.getByRole('button', { name: 'Stream Probe' }));
    expect(opened).toEqual([['x', 'x_7', undefined], [undefined, '__favorites__', listed]]);
  });
});
