// The grid on the real schema: lanes of the rendered rows only, programmes
// read for those rows first and then for the rows the scroll heads to, the now line, hour steps by button
// and key, and activation by pointer and keyboard.
import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/database';
import { i18nSetup } from '../i18n';
import { useTestDatabase } from '../data/testing/testDatabase';
import { clearDbQueryCache } from '../data/useDbQuery';
import { PROGRAMS_IN_WINDOW_SQL } from '../epg/programQueries';
import type { ChannelRow } from '../live/channelOrder';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { GuideGrid } from './GuideGrid';
import { rangeDue, wantedStreamIds } from './gridRows';
import { resetGuideProgramStore } from './programWindowStore';
import { floorToHour } from './timeWindow';

const HOUR = 3_600_000;
// Reads on a busy machine take their time.
const SLOW = { timeout: 10_000 };
i18nSetup();
const database = useTestDatabase();
const channels: ChannelRow[] = Array.from({ length: 100 }, (_, i) => ({ stream_id: `s_${i}`, source_id: 's', name: `Channel ${i}`, tv_archive: i === 1 ? 1 : 0 }));
const iso = (ms: number) => new Date(ms).toISOString();

function seed(anchor: number, list = channels) {
  const insert = database.t.connection.raw.prepare('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)');
  // Every channel but the third has two hours of programmes around now.
  for (const [i, c] of list.entries()) {
    if (i === 2) continue;
    for (let h = -1; h < 3; h++) insert.run(`${c.stream_id}_${h}`, c.stream_id, `${c.name} at ${h}`, iso(anchor + h * HOUR), iso(anchor + (h + 1) * HOUR), 's');
  }
}

// jsdom lays nothing out: the grid is 1264 px wide (1000 px of time area at
// 200 px an hour), the lanes' scroller 300 px tall.
function layout() {
  const rect = HTMLElement.prototype.getBoundingClientRect;
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    if (this.classList.contains('guide-grid')) return { top: 0, left: 0, width: 1264, height: 600 } as DOMRect;
    if (this.classList.contains('virtual-list')) {
      const scroller = this.closest('.guide-lanes-scroll') as HTMLElement;
      return { top: -scroller.scrollTop, height: 0 } as DOMRect;
    }
    return rect.call(this);
  });
  Element.prototype.scrollTo = function (this: Element, options?: ScrollToOptions | number) {
    if (typeof options === 'object' && options.top !== undefined) (this as HTMLElement).scrollTop = options.top;
    this.dispatchEvent(new Event('scroll'));
  } as typeof Element.prototype.scrollTo;
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get() { return (this as HTMLElement).classList.contains('guide-lanes-scroll') ? 300 : 0; },
  });
}

beforeEach(() => {
  clearDbQueryCache();
  resetGuideProgramStore();
  useSettingsStore.setState({ layoutSettingsLoaded: true, epgLazyLoadingEnabled: true });
  layout();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
});

const lanes = (root: HTMLElement) => [...root.querySelectorAll<HTMLElement>('.guide-channel-cell')].map((c) => Number(c.dataset.index));
const firstMarker = (root: HTMLElement) => root.querySelector('.guide-hour-marker')?.textContent;

describe('wantedStreamIds', () => {
  const rows = (from: number, to: number) => channels.slice(from, to + 1).map((c) => c.stream_id);
  it.each([
    ['down from the top', { first: 0, last: 10 }, 1, null, [...rows(0, 10), ...rows(11, 99)]],
    ['down in the middle', { first: 40, last: 50 }, 1, null, [...rows(40, 50), ...rows(51, 99), ...rows(0, 39).reverse()]],
    ['up in the middle', { first: 40, last: 50 }, -1, null, [...rows(40, 50), ...rows(0, 39).reverse(), ...rows(51, 99)]],
    ['down at the end, a channel above previewed', { first: 90, last: 99 }, 1, 's_3', [...rows(90, 99), 's_3', ...rows(40, 89).reverse()]],
    ['up at the top, a rendered channel previewed', { first: 0, last: 10 }, -1, 's_3', [...rows(0, 10), ...rows(11, 60)]],
  ] as const)('%s: the rendered rows, the previewed one, then ahead and behind nearest first', (_, range, direction, previewed, expected) => {
    expect(wantedStreamIds(channels, range, direction, previewed)).toEqual(expected);
  });

  it('reads 150 rows ahead and 50 behind', () => {
    const many = Array.from({ length: 1000 }, (_, i) => ({ stream_id: `m_${i}` }) as ChannelRow);
    const ids = wantedStreamIds(many, { first: 500, last: 520 }, 1, null);
    expect(ids.slice(21, 171)).toEqual(many.slice(521, 671).map((c) => c.stream_id));
    expect(ids.slice(171)).toEqual(many.slice(450, 500).map((c) => c.stream_id).reverse());
  });
});

describe('rangeDue', () => {
  const shown = { first: 100, last: 125 };
  it.each([
    ['a few rows on', { first: 107, last: 132 }, [], false],
    ['the step on at the top', { first: 108, last: 133 }, [], true],
    ['the step back at the bottom (a list grown shorter)', { first: 100, last: 117 }, [], true],
    ['the tab stop’s row leaving', { first: 102, last: 127 }, [101], true],
    ['the cursor’s row coming in', { first: 102, last: 127 }, [126], true],
    ['rows staying in and staying out', { first: 102, last: 127 }, [110, 300], false],
  ] as const)('%s: %s', (_name, next, rows, due) => {
    expect(rangeDue(shown, next, rows, 8)).toBe(due);
  });
});

describe('GuideGrid', () => {
  it('draws the rendered lanes with their programmes, reading the rows on screen first and then ahead, and the now line', { timeout: 30_000 }, async () => {
    const anchor = floorToHour(Date.now()).getTime();
    const long: ChannelRow[] = Array.from({ length: 400 }, (_, i) => ({ stream_id: `s_${i}`, source_id: 's', name: `Channel ${i}`, tv_archive: i === 1 ? 1 : 0 }));
    seed(anchor, long);
    // The ids of every programme read, in order.
    const reads: string[][] = [];
    const query = db.query.bind(db);
    vi.spyOn(db, 'query').mockImplementation(async (sql: string, params?: readonly unknown[]) => {
      if (sql === PROGRAMS_IN_WINDOW_SQL) reads.push(JSON.parse(String(params?.[0])) as string[]);
      return query(sql, params as never);
    });
    const read = () => new Set(reads.flat());
    const range = (from: number, to: number) => new Set(long.slice(from, to + 1).map((c) => c.stream_id));
    const view = render(<GuideGrid channels={long} visible onPlay={() => {}} />);
    const root = view.container;

    await waitFor(() => expect(root.querySelector('[data-program-id="s_0_0"]')).not.toBeNull(), SLOW);
    // 300 px of 57 px rows shows rows 0 to 5; six more below.
    expect(lanes(root)).toEqual(Array.from({ length: 12 }, (_, i) => i));
    // The first read is about a screen: the rendered rows, then the next ones.
    expect(reads[0]).toEqual(long.slice(0, 40).map((c) => c.stream_id));
    // Then the 150 rows below the rendered ones, and nothing further.
    await waitFor(() => expect(read()).toEqual(range(0, 161)), SLOW);

    // The running programme starts at the window's left edge, 200 px an hour, 2 px apart.
    const running = root.querySelector<HTMLElement>('[data-program-id="s_0_0"]')!;
    expect(running.className).toContain('current');
    expect([running.style.left, running.style.width]).toEqual(['0px', '198px']);
    expect(root.querySelector('[data-program-id="s_0_-1"]')).toBeNull();
    expect(root.querySelector('.guide-channel-cell[data-index="2"]')!.parentElement!.textContent).toContain('No EPG data');
    // The second channel has catch-up: its past and running blocks say so.
    expect(root.querySelector('[data-program-id="s_1_0"]')!.className).toContain('catchup-available');

    const nowLeft = ((Date.now() - anchor) / HOUR) * 200;
    for (const line of root.querySelectorAll<HTMLElement>('.guide-now-line')) {
      expect(Math.abs(Number.parseFloat(line.style.left) - (line.classList.contains('guide-now-line-lanes') ? 264 : 0) - nowLeft)).toBeLessThan(1);
    }
    expect(root.querySelectorAll('.guide-now-line')).toHaveLength(2);

    // Rows read ahead draw their programmes as soon as they are rendered.
    const scroller = root.querySelector<HTMLElement>('.guide-lanes-scroll')!;
    scroller.scrollTop = 57 * 100;
    fireEvent.scroll(scroller);
    await waitFor(() => expect(lanes(root)).toContain(100));
    expect(root.querySelector('[data-program-id="s_100_0"]')).not.toBeNull();
    await waitFor(() => expect(read()).toEqual(range(0, 100 + 5 + 6 + 150)), SLOW);
    // Far down: the new rendered rows are read first, then the rest below and some above.
    const readsBefore = reads.length;
    scroller.scrollTop = 57 * 300;
    fireEvent.scroll(scroller);
    await waitFor(() => expect(root.querySelector('[data-program-id="s_300_0"]')).not.toBeNull(), SLOW);
    expect(lanes(root)).toEqual(Array.from({ length: 18 }, (_, i) => 294 + i));
    expect(reads.slice(readsBefore).flat().slice(0, 18)).toEqual(long.slice(294, 312).map((c) => c.stream_id));
    await waitFor(() => expect(read()).toEqual(range(0, 399)), SLOW);
  });

  it('steps by hours with the buttons and the arrow keys, and the now line leaves with the clock', async () => {
    const view = render(<GuideGrid channels={channels.slice(0, 3)} visible onPlay={() => {}} />);
    const root = view.container;
    const now = root.querySelector<HTMLButtonElement>('.guide-nav-now')!;
    const start = firstMarker(root);
    expect(now.disabled).toBe(true);

    fireEvent.click(root.querySelector('.guide-nav-next')!);
    expect(firstMarker(root)).not.toBe(start);
    expect(root.querySelectorAll('.guide-now-line')).toHaveLength(0);
    expect(now.disabled).toBe(false);

    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect(firstMarker(root)).toBe(start);
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    const twoAhead = firstMarker(root);
    // Typing in a field does not move the guide.
    const field = document.createElement('input');
    document.body.append(field);
    fireEvent.keyDown(field, { key: 'ArrowLeft' });
    expect(firstMarker(root)).toBe(twoAhead);
    field.remove();

    fireEvent.click(now);
    expect(firstMarker(root)).toBe(start);
    expect(root.querySelectorAll('.guide-now-line')).toHaveLength(2);
  });

  it('plays a channel by click, Enter or Space, moves between cells with the arrows, and closes on a quick second activation', async () => {
    const onPlay = vi.fn();
    const onClose = vi.fn();
    const view = render(<GuideGrid channels={channels} visible onPlay={onPlay} onClose={onClose} />);
    const cell = (i: number) => view.container.querySelector<HTMLElement>(`.guide-channel-cell[data-index="${i}"]`)!;
    fireEvent.click(cell(0));
    expect(onPlay).toHaveBeenLastCalledWith(channels[0]);
    fireEvent.keyDown(cell(3), { key: 'Enter' });
    fireEvent.keyDown(cell(4), { key: ' ' });
    expect(onPlay.mock.calls.map(([c]) => c.stream_id)).toEqual(['s_0', 's_3', 's_4']);

    cell(4).focus();
    fireEvent.keyDown(cell(4), { key: 'ArrowDown' });
    await waitFor(() => expect(document.activeElement).toBe(cell(5)));
    fireEvent.keyDown(cell(5), { key: 'ArrowUp' });
    await waitFor(() => expect(document.activeElement).toBe(cell(4)));

    // The previewed channel activated twice within 500 ms: back to full-screen playback.
    view.rerender(<GuideGrid channels={channels} visible currentStreamId="s_4" onPlay={onPlay} onClose={onClose} />);
    fireEvent.click(cell(4));
    fireEvent.click(cell(4));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onPlay).toHaveBeenCalledTimes(4);
    await act(async () => {});
  });
});

describe('GuideGrid in the three-column view', () => {
  it('shows compact rows with the programme on air and its progress, without the time axis', { timeout: 30_000 }, async () => {
    const anchor = floorToHour(Date.now()).getTime();
    seed(anchor);
    const view = render(<GuideGrid channels={channels} visible onPlay={() => {}} threeColumn />);
    const root = view.container;
    const row = (i: number) => root.querySelector<HTMLElement>(`.guide-channel-cell[data-index="${i}"]`)!;
    await waitFor(() => expect(row(0).querySelector('.guide-compact-title')?.textContent).toBe('Channel 0 at 0'), SLOW);
    const expected = Math.round(((Date.now() - anchor) / HOUR) * 100);
    const bar = Number(row(0).querySelector('[role="progressbar"]')!.getAttribute('aria-valuenow'));
    expect(Math.abs(bar - expected)).toBeLessThanOrEqual(1);
    // A channel without programmes: the placeholder text and an empty track.
    expect(row(2).querySelector('.guide-compact-title')!.textContent).toBe('No program information');
    expect(row(2).querySelector('[role="progressbar"]')!.getAttribute('aria-valuenow')).toBe('0');
    expect(root.querySelector('.guide-lane')).toBeNull();
    expect(root.querySelector('.guide-time-header')).toBeNull();
    expect(root.querySelector('.guide-now-line')).toBeNull();
  });
});

describe('GuideGrid by keyboard', () => {
  // Hour-long programmes from an hour before the current hour to seven after on every channel but the third; the
  // sixth has half-hour ones, so a move down lands on the block at the same time rather than the same place.
  function seedDay(anchor: number) {
    const insert = database.t.connection.raw.prepare('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)');
    for (const [i, c] of channels.entries()) {
      if (i === 2) continue;
      const slot = i === 5 ? HOUR / 2 : HOUR;
      for (let at = anchor - HOUR; at < anchor + 7 * HOUR; at += slot) {
        const id = `${c.stream_id}_${(at - anchor) / slot}`;
        insert.run(id, c.stream_id, `${c.name} ${id}`, iso(at), iso(at + slot), 's');
      }
    }
  }

  it('moves the one tab stop over the cells and the blocks of the lanes, and a block does on Enter what its click does', { timeout: 30_000 }, async () => {
    const anchor = floorToHour(Date.now()).getTime();
    seedDay(anchor);
    const onPlay = vi.fn();
    const view = render(<GuideGrid channels={channels} visible onPlay={onPlay} />);
    const root = view.container;
    const cell = (i: number) => root.querySelector<HTMLElement>(`.guide-channel-cell[data-index="${i}"]`)!;
    const focusedId = () => (document.activeElement as HTMLElement | null)?.dataset.programId ?? `cell ${(document.activeElement as HTMLElement).dataset.index}`;
    const stops = () => [...root.querySelectorAll<HTMLElement>('.guide-channel-cell, .program-block')]
      .filter((e) => e.tabIndex === 0)
      .map((e) => e.dataset.programId ?? `cell ${e.dataset.index}`);
    const press = async (key: string, expected: string) => {
      fireEvent.keyDown(document.activeElement!, { key });
      await waitFor(() => expect(focusedId()).toBe(expected));
      expect(stops()).toEqual([expected]);
    };
    await waitFor(() => expect(root.querySelector('[data-program-id="s_3_0"]')).not.toBeNull(), SLOW);
    expect(stops()).toEqual(['cell 0']);
    const start = firstMarker(root);

    act(() => cell(3).focus());
    await waitFor(() => expect(stops()).toEqual(['cell 3']));
    // Into the lane on the programme on air, along it, and back to the cell; no hour is stepped meanwhile.
    await press('ArrowRight', 's_3_0');
    await press('ArrowRight', 's_3_1');
    await press('ArrowLeft', 's_3_0');
    await press('ArrowLeft', 'cell 3');
    expect(firstMarker(root)).toBe(start);
    await press('ArrowRight', 's_3_0');
    await press('ArrowRight', 's_3_1');
    // Down to the block at the same time: the sixth channel's half hours, the one that starts with it.
    await press('ArrowDown', 's_4_1');
    await press('ArrowDown', 's_5_2');
    await press('ArrowRight', 's_5_3');
    await press('ArrowUp', 's_4_1');
    // A lane without programmes: its channel cell.
    await press('ArrowUp', 's_3_1');
    await press('ArrowUp', 'cell 2');
    await press('ArrowDown', 'cell 3');

    // Enter plays the channel as a click on the block does; Escape goes back to the channel cell.
    await press('ArrowRight', 's_3_0');
    fireEvent.keyDown(document.activeElement!, { key: 'Enter' });
    expect(onPlay).toHaveBeenLastCalledWith(channels[3]);
    await press('Escape', 'cell 3');

    // A page down moves ten rows, the list scrolling to keep the block in view.
    await press('ArrowRight', 's_3_0');
    await press('PageDown', 's_13_0');
    await act(async () => {});
  });

  it('steps the window forward when Right goes past its last block', { timeout: 30_000 }, async () => {
    const anchor = floorToHour(Date.now()).getTime();
    seedDay(anchor);
    const view = render(<GuideGrid channels={channels} visible onPlay={() => {}} />);
    const root = view.container;
    await waitFor(() => expect(root.querySelector('[data-program-id="s_0_4"]')).not.toBeNull(), SLOW);
    const start = firstMarker(root);
    // Five hours are on screen: the fifth programme is the last drawn.
    root.querySelector<HTMLElement>('[data-program-id="s_0_4"]')!.focus();
    expect(root.querySelector('[data-program-id="s_0_5"]')).toBeNull();
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    await waitFor(() => expect((document.activeElement as HTMLElement).dataset.programId).toBe('s_0_5'), SLOW);
    expect(firstMarker(root)).not.toBe(start);
    expect(root.querySelector('[data-program-id="s_0_0"]')).toBeNull();
  });
});
