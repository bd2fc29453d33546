import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { useTestDatabase } from '../data/testing/testDatabase';
import { clearDbQueryCache } from '../data/useDbQuery';
import { useUIStore } from '../common/uiStore';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { ThreeColumnPane } from './ThreeColumnPane';

const h = useTestDatabase();
const MIN = 60_000;
const SLOW = { timeout: 10_000 };
beforeEach(() => {
  clearDbQueryCache();
  useUIStore.setState({ epgClockFormat: '24h' });
});
afterEach(cleanup);

// jsdom lays nothing out: the schedule's scroller gets a height so rows render.
const height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientHeight');
const scrollTo = HTMLElement.prototype.scrollTo;
beforeAll(() => {
  HTMLElement.prototype.scrollTo = function () {} as typeof scrollTo;
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return this.classList.contains('schedule-scroll') ? 800 : 0;
    },
  });
});
afterAll(() => {
  HTMLElement.prototype.scrollTo = scrollTo;
  if (height) Object.defineProperty(HTMLElement.prototype, 'clientHeight', height);
});

const channel = { stream_id: 's1_1', source_id: 's1', name: 'One', tv_archive: 1 };

describe('ThreeColumnPane', () => {
  it('heads with the programme on air and lists it and the later ones; a click on it plays catch-up', async () => {
    const now = Date.now();
    const insert = h.t.connection.raw.prepare('INSERT INTO programs (id, stream_id, title, description, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)');
    const at = (ms: number) => new Date(ms).toISOString();
    insert.run('before', 's1_1', 'Morning', null, at(now - 90 * MIN), at(now - 30 * MIN), 's1');
    insert.run('on', 's1_1', 'Evening News', 'From the newsroom', at(now - 30 * MIN), at(now + 30 * MIN), 's1');
    insert.run('after', 's1_1', 'Late Film', null, at(now + 30 * MIN), at(now + 150 * MIN), 's1');
    const onCatchup = vi.fn();
    const view = render(<ThreeColumnPane channel={channel} now={now} onCatchup={onCatchup} />);
    await waitFor(() => expect(view.container.querySelector('.live-header-title')?.textContent).toBe('Evening News'), SLOW);
    const header = view.container.querySelector<HTMLElement>('.live-header')!;
    expect(header.textContent).toContain('● LIVE');
    expect(header.title).toContain('From the newsroom');
    expect(header.querySelector('[role="progressbar"]')!.getAttribute('aria-valuenow')).toBe('50');
    const rows = await screen.findAllByText(/Evening News|Late Film|Morning/, { selector: '.schedule-title' });
    expect(rows.map((r) => r.firstChild?.textContent)).toEqual(['Evening News', 'Late Film']);
    expect(view.container.querySelector('.schedule-row.current')?.textContent).toContain('Running');
    fireEvent.click(view.container.querySelector('.schedule-row.current')!);
    expect(onCatchup).toHaveBeenCalledWith(channel, expect.objectContaining({ title: 'Evening News', durationMinutes: 60 }));
    // The later programme has not started: no catch-up.
    expect(view.container.querySelectorAll('.schedule-row.clickable')).toHaveLength(1);
  });

  it('says so for a channel without programmes, and asks for a channel without one', async () => {
    const view = render(<ThreeColumnPane channel={{ ...channel, stream_id: 'none' }} now={Date.now()} />);
    expect(await screen.findByText('No program information', { selector: '.schedule-empty' })).toBeTruthy();
    view.rerender(<ThreeColumnPane channel={null} now={Date.now()} />);
    expect(view.container.textContent).toBe('Select a channel');
  });
});

describe('ThreeColumnPane with the full channel path', () => {
  afterEach(() => {
    useSettingsStore.setState({ epgShowFullChannelPath: false });
    delete window.storage;
  });

  it.each([
    [true, 'Home TV / Evening Shows / One', null],
    [false, null, 'One'],
  ])('with the switch %s heads with the path %j or the name %j', async (on, path, name) => {
    h.t.connection.raw.prepare('INSERT INTO categories (category_id, category_name, alias, source_id) VALUES (?, ?, ?, ?)').run('cat-1', 'Shows', 'Evening Shows', 's1');
    window.storage = { getSource: vi.fn(async () => ({ success: true as const, data: { id: 's1', name: 'Home TV' } })) } as unknown as typeof window.storage;
    useSettingsStore.setState({ epgShowFullChannelPath: on });
    const view = render(<ThreeColumnPane channel={{ ...channel, category_ids: '["cat-1"]' }} now={Date.now()} categoryKey="cat-1" />);
    if (path !== null) await waitFor(() => expect(view.container.querySelector('.live-header-path')?.textContent).toBe(path), SLOW);
    else await new Promise((resolve) => setTimeout(resolve, 50));
    expect(view.container.querySelector('.live-header-channel')?.textContent ?? null).toBe(name);
  });
});
