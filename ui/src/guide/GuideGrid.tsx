// The guide's programme grid: a time header with the hour markers and the now
// line, and one lane per channel below it, virtualised, whose programmes are
// read only for the rows on screen and some rows around them. The arrow keys
// move one cursor over the channel cells and the programme blocks; the cell or
// block under it is the grid's only stop in the Tab order.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAllPrograms, type ProgramRow } from '../epg/programQueries';
import type { ChannelRow } from '../live/channelOrder';
import { useSettingsStore } from '../settings/useSettingsStore';
import { useUIStore } from '../shell/uiStore';
import { programProgress, recordingFor, type ActiveRecording, type CatchupRequest } from './programBlock';
import { ProgramBlock, type GuideProgram } from './ProgramBlock';
import { pickCurrentProgram } from './programText';
import { formatGuideTime } from './timeLabel';
import { clipOverlaps, hourMarkers, nowLinePosition } from './timeWindow';
import { useGuideRowHeight } from './useGuideRowHeight';
import { useGuideTimeWindow } from './useGuideTimeWindow';
import { useListContentHeight } from './useListContentHeight';
import { VirtualList, type VirtualListHandle } from './VirtualList';
import { ChannelCellContent } from './ChannelCell';
import { prefetchLogos } from './logoPrefetch';
import { useGuidePrograms } from './programWindowStore';
import { blockAtTime, blockTime, drawnBlocks, entryBlock, hoursToShow, laneProgrammes, tabStopRow } from './gridFocus';
import { createScrollMotion, ScrollMotionContext, useBlocksDrawn } from './laneDeferral';

export const DEFAULT_CHANNEL_COLUMN_WIDTH = 264;
const MIN_AVAILABLE_WIDTH = 200;
const INITIAL_AVAILABLE_WIDTH = 800;
/** Rows drawn beyond the visible ones, so a fast wheel finds them there. */
const LIST_OVERSCAN = 6;
/** Rows the scroll is heading to, and rows behind it, whose programmes are read ahead. */
const AHEAD_ROWS = 150;
const BEHIND_ROWS = 50;
const INITIAL_RANGE = { first: 0, last: 35 };
/** While the list scrolls fast, the grid takes the rendered range only once it has moved this many rows. */
const FAST_RANGE_STEP = 8;
const CLOCK_MS = 10_000;
const DOUBLE_ACTIVATION_MS = 500;
const KEEP_IN_VIEW_MARGIN = 5;
const KEEP_IN_VIEW_STEP = 2;
const PAGE_ROWS = 10;
const FOCUS_ATTEMPTS = 10;

const EMPTY_PROGRAMS: readonly ProgramRow[] = [];
const NO_IDS: readonly string[] = [];
const NO_RECORDINGS: readonly ActiveRecording[] = [];

export const hasCatchup = (channel: ChannelRow) => channel.tv_archive === true || channel.tv_archive === 1 || channel.tv_archive === '1';

/**
 * The channels whose programmes are wanted, most needed first: the rendered rows, the previewed channel, then 150
 * rows the list moves towards (nearest first) and 50 on the other side.
 */
export function wantedStreamIds(channels: readonly ChannelRow[], range: { first: number; last: number }, direction: 1 | -1, previewed: string | null): string[] {
  const rows = (from: number, to: number) => channels.slice(Math.max(0, from), Math.max(0, to + 1)).map((c) => c.stream_id);
  const below = (count: number) => rows(range.last + 1, range.last + count);
  const above = (count: number) => rows(range.first - count, range.first - 1).reverse();
  const ids = rows(range.first, range.last);
  if (previewed !== null && previewed !== '' && !ids.includes(previewed) && channels.some((c) => c.stream_id === previewed)) ids.push(previewed);
  const [ahead, behind] = direction === 1 ? [below(AHEAD_ROWS), above(BEHIND_ROWS)] : [above(AHEAD_ROWS), below(BEHIND_ROWS)];
  return [...ids, ...ahead.filter((id) => id !== previewed), ...behind.filter((id) => id !== previewed)];
}

type RowRange = { first: number; last: number };

/**
 * Whether the grid takes the list's new rendered range while the list scrolls fast: once either end has moved
 * `step` rows, or when one of `rows` (the tab stop's, the cursor's) comes into or leaves it. The programmes are read
 * far ahead of the rows, so a range a few rows behind misses none, and the grid is not drawn again every frame.
 */
export function rangeDue(shown: RowRange, next: RowRange, rows: readonly number[], step: number): boolean {
  if (Math.abs(next.first - shown.first) >= step || Math.abs(next.last - shown.last) >= step) return true;
  const within = (row: number, range: RowRange) => row >= range.first && row <= range.last;
  return rows.some((row) => within(row, shown) !== within(row, next));
}

const sameRange = (a: RowRange, b: RowRange) => a.first === b.first && a.last === b.last;

function cssNumber(element: Element, name: string, fallback: number): number {
  const value = Number.parseFloat(getComputedStyle(element).getPropertyValue(name));
  return Number.isFinite(value) && value > 0 ? value : fallback;
}

// The last width measured: a grid built again (Live TV shown again) starts from it, so its first lanes are not
// drawn at a guessed width and then all drawn again.
let lastGeometry = { available: INITIAL_AVAILABLE_WIDTH, column: DEFAULT_CHANNEL_COLUMN_WIDTH };

/** The time area's width: the grid's width in unzoomed pixels, less the channel column, never below 200 px. */
function useAvailableWidth(root: HTMLElement | null, visible: boolean, columnSetting?: number) {
  const [geometry, setGeometry] = useState(lastGeometry);
  useLayoutEffect(() => {
    if (root === null || !visible) return undefined;
    let frame = 0;
    let lastInnerWidth = -1;
    const measure = () => {
      lastInnerWidth = window.innerWidth;
      const zoom = cssNumber(document.documentElement, '--app-zoom', 1);
      const column = cssNumber(root, '--epg-channel-column-width', DEFAULT_CHANNEL_COLUMN_WIDTH);
      const available = Math.max(MIN_AVAILABLE_WIDTH, root.getBoundingClientRect().width / zoom - column);
      setGeometry((current) => (current.available === available && current.column === column ? current : { available, column }));
      lastGeometry = { available, column };
    };
    measure();
    window.addEventListener('resize', measure);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => {
      if (window.innerWidth === lastInnerWidth) return;
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    });
    observer?.observe(root);
    return () => {
      window.removeEventListener('resize', measure);
      observer?.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [root, visible, columnSetting]);
  return geometry;
}

/** The panel's clock: read at once when the guide shows, then every 10 seconds while it stays shown. */
function useGuideClock(visible: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!visible) return undefined;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => clearInterval(timer);
  }, [visible]);
  return now;
}

interface LaneProps {
  channel: ChannelRow;
  index: number;
  /** The channel's programmes; null while they are not read. */
  programs: readonly ProgramRow[] | null;
  windowStart: Date;
  windowEnd: Date;
  pixelsPerHour: number;
  visibleHours: number;
  isCurrent: boolean;
  recordings: readonly ActiveRecording[];
  onActivate(channel: ChannelRow): void;
  onCatchup?: (channel: ChannelRow, request: CatchupRequest) => void;
  /** A key on the row's channel cell (programme null) or on one of its blocks. */
  onGridKeyDown(event: KeyboardEvent, index: number, programId: string | null): void;
  /** The cell or a block of the row took the focus (by pointer or by the cursor). */
  onGridFocus(index: number, programId: string | null): void;
  /** This row holds the grid's tab stop: the block of this id when it is drawn, else the channel cell. */
  tabStop?: string | null;
  /** The compact row of the three-column view, with the panel's clock; the lane otherwise. */
  threeColumn: boolean;
  now: number;
  showPlaylistName: boolean;
  sourceNames: ReadonlyMap<string, string>;
  onContextMenu?: (channel: ChannelRow, at: { x: number; y: number }) => void;
  /** The grid's translation and clock format: a lane is made on every scroll step, so it subscribes to neither itself. */
  t: ReturnType<typeof useTranslation>['t'];
  clockFormat: string;
}

const GuideLane = memo(function GuideLane(props: LaneProps) {
  const { channel, index, programs, windowStart, windowEnd, pixelsPerHour, visibleHours, recordings, t, clockFormat } = props;
  const catchupHint = t('epg:clickPlayCatchup');
  const catchup = hasCatchup(channel);
  const recordingNow = !props.threeColumn && recordings.some((r) => r.channelId === channel.stream_id && r.isRecording);
  const rowClasses = ['guide-channel-row', props.isCurrent ? 'currently-playing' : '', props.showPlaylistName ? 'has-playlist-name' : '', props.threeColumn ? 'three-column' : '']
    .filter((c) => c !== '')
    .join(' ');
  // Blocks are drawn cut where the next programme starts; the recording marks
  // look at the programme as it was given.
  const ordered = useMemo(() => [...(programs ?? EMPTY_PROGRAMS)].sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0)), [programs]);
  const cut = useMemo(() => clipOverlaps(ordered), [ordered]);
  const activate = () => props.onActivate(channel);
  const now = props.threeColumn ? props.now : Date.now();
  const onAir = props.threeColumn ? pickCurrentProgram(programs ?? EMPTY_PROGRAMS, now) : null;
  const progress = onAir === null ? 0 : programProgress(onAir, now);
  const { tabStop } = props;
  // The row holding the cursor draws its blocks at once, so the cursor finds the block it moves to.
  const row = useRef<HTMLDivElement | null>(null);
  const blocksDrawn = useBlocksDrawn(row, tabStop !== undefined);
  const blockStop = typeof tabStop === 'string' && !props.threeColumn
    && drawnBlocks(laneProgrammes(cut), { windowStart, windowEnd, pixelsPerHour }).some((b) => b.id === tabStop);
  return (
    <div className={rowClasses} ref={row} onFocus={(event) => props.onGridFocus(index, programIdOf(event.target))}>
      <div
        className={`guide-channel-cell${props.showPlaylistName ? ' has-playlist-name' : ''}${recordingNow ? ' is-recording' : ''}`}
        role="button"
        tabIndex={tabStop !== undefined && !blockStop ? 0 : -1}
        data-stream-id={channel.stream_id}
        data-index={index}
        onClick={activate}
        onKeyDown={(event) => props.onGridKeyDown(event, index, null)}
        onContextMenu={props.onContextMenu && ((event) => {
          event.preventDefault();
          props.onContextMenu!(channel, { x: event.clientX, y: event.clientY });
        })}
      >
        <ChannelCellContent channel={channel} showPlaylistName={props.showPlaylistName} sourceNames={props.sourceNames} t={t}>
          {props.threeColumn && (
            <span className="guide-compact">
              <span className={`guide-compact-title${onAir === null ? ' empty' : ''}`}>{onAir?.title || t('common:noProgramInfo')}</span>
              <span className="guide-compact-track" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(progress)}>
                <span className="guide-compact-fill" style={{ width: `${progress}%` }} />
              </span>
            </span>
          )}
        </ChannelCellContent>
        {recordingNow && !props.threeColumn && <span className="guide-recording-dot" aria-hidden="true" />}
      </div>
      {!props.threeColumn && (
      <div
        className="guide-lane"
        onKeyDown={(event) => {
          const programId = programIdOf(event.target);
          if (programId !== null) props.onGridKeyDown(event, index, programId);
        }}
      >
        {programs === null || !blocksDrawn ? null : programs.length === 0 ? (
          <div className="program-block epg-program-block no-epg" style={{ left: 0, width: pixelsPerHour * visibleHours }}>
            <div className="program-block-title">{t('epg:noEpgData')}</div>
          </div>
        ) : (
          cut.map((program, i) => {
            const marks = recordings.length === 0 ? null : recordingFor(recordings, channel.stream_id, ordered[i]);
            return (
              <ProgramBlock
                key={program.id}
                program={program as GuideProgram}
                windowStart={windowStart}
                windowEnd={windowEnd}
                pixelsPerHour={pixelsPerHour}
                now={now}
                catchupAvailable={catchup}
                isRecording={marks?.isRecording ?? false}
                isScheduled={marks?.isScheduled ?? false}
                onActivate={activate}
                onCatchup={props.onCatchup && ((request) => props.onCatchup!(channel, request))}
                clockFormat={clockFormat}
                catchupHint={catchupHint}
                tabStop={blockStop && program.id === tabStop}
              />
            );
          })
        )}
      </div>
      )}
    </div>
  );
});

/** The programme of the block an event happened in; null outside the blocks. */
function programIdOf(target: EventTarget): string | null {
  return target instanceof Element ? target.closest<HTMLElement>('[data-program-id]')?.dataset.programId ?? null : null;
}

export interface GuideGridProps {
  channels: readonly ChannelRow[];
  visible: boolean;
  /** The previewed (playing) channel. */
  currentStreamId?: string | null;
  onPlay(channel: ChannelRow): void;
  onCatchup?: (channel: ChannelRow, request: CatchupRequest) => void;
  /** Back to full-screen playback: a second activation of the previewed channel within 500 ms. */
  onClose?: () => void;
  recordings?: readonly ActiveRecording[];
  /** Changing it starts the list afresh (category, refresh, filter or view changed). */
  listIdentity?: string;
  /** The channel strip of the three-column view: compact rows, no time axis. */
  threeColumn?: boolean;
  showPlaylistName?: boolean;
  sourceNames?: ReadonlyMap<string, string>;
  onChannelContextMenu?: (channel: ChannelRow, at: { x: number; y: number }) => void;
  /** A new token scrolls the list so the row at `index` is at the top (the letter jumper). */
  scrollRequest?: { index: number; token: number } | null;
  /** The channel column's width in px; the stylesheet's default without it. */
  channelColumnWidth?: number;
}

const NO_SOURCE_NAMES: ReadonlyMap<string, string> = new Map();

export function GuideGrid(props: GuideGridProps) {
  const { channels, visible, currentStreamId = null, recordings = NO_RECORDINGS, threeColumn = false } = props;
  const { showPlaylistName = false, sourceNames = NO_SOURCE_NAMES } = props;
  const listIdentity = `${props.listIdentity ?? ''}:${threeColumn ? 'three-column' : 'grid'}`;
  const { t } = useTranslation();
  const [root, setRoot] = useState<HTMLDivElement | null>(null);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  scrollRef.current = scroller;
  const list = useRef<VirtualListHandle | null>(null);
  // How fast the lanes scroll: lanes that come in during a fast scroll draw their blocks a little later.
  const [motion] = useState(createScrollMotion);
  useEffect(() => () => motion.dispose(), [motion]);
  useEffect(() => {
    if (scroller === null) return undefined;
    motion.setViewport(scroller);
    const moved = () => motion.moved(scroller.scrollTop);
    // Captured, so the speed is known before the list renders the rows this scroll brings.
    scroller.addEventListener('scroll', moved, { capture: true, passive: true });
    return () => {
      scroller.removeEventListener('scroll', moved, { capture: true });
      motion.setViewport(null);
    };
  }, [scroller, motion]);

  const { available: availableWidth, column: columnWidth } = useAvailableWidth(root, visible, props.channelColumnWidth);
  const visibleHoursSetting = useUIStore((s) => s.epgVisibleHours);
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const showDate = useUIStore((s) => s.epgShowDate);
  const fixedHours = typeof visibleHoursSetting === 'number' && visibleHoursSetting > 0 ? visibleHoursSetting : null;
  const time = useGuideTimeWindow(availableWidth, 200, fixedHours ?? undefined, fixedHours ?? undefined);
  const { windowStart, windowEnd, pixelsPerHour, visibleHours, loadStart, loadEnd } = time;
  const now = useGuideClock(visible);

  const lazy = useSettingsStore((s) => s.epgLazyLoadingEnabled) !== false;
  const settingsLoaded = useSettingsStore((s) => s.layoutSettingsLoaded) === true;
  const showBitrate = useSettingsStore((s) => s.epgMetadataBadgeBitrate === true || s.epgMetadataBadgeAudioBitrate === true);
  const rowHeight = useGuideRowHeight(false, showBitrate);

  // The rendered range: what the list last reported, for loading and for keeping the previewed row in view.
  const [range, setRange] = useState(INITIAL_RANGE);
  const reported = useRef<{ first: number; last: number } | null>(null);
  const direction = useRef<1 | -1>(1);
  useEffect(() => {
    setRange(INITIAL_RANGE);
    reported.current = null;
    direction.current = 1;
    clickedInList.current = false;
  }, [listIdentity]);
  // Rows the range must follow at once: the tab stop's and the cursor's (set below, on every render).
  const heldTabRow = useRef(INITIAL_RANGE.first);
  const cursorRow = useRef(0);
  const shownRange = useRef(range);
  shownRange.current = range;
  // A range held back during a fast scroll is taken once the scroll slows down.
  const flushWhenSlow = useRef<(() => void) | null>(null);
  useEffect(() => () => flushWhenSlow.current?.(), []);
  const onRangeChange = useCallback(({ startIndex, endIndex }: { startIndex: number; endIndex: number }) => {
    const before = reported.current;
    if (before !== null && startIndex !== before.first) direction.current = startIndex > before.first ? 1 : -1;
    const next = { first: startIndex, last: endIndex };
    reported.current = next;
    if (motion.isFast() && !rangeDue(shownRange.current, next, [heldTabRow.current, cursorRow.current], FAST_RANGE_STEP)) {
      flushWhenSlow.current ??= motion.onSlow(() => {
        flushWhenSlow.current = null;
        const latest = reported.current;
        if (latest !== null) setRange((shown) => sameRange(shown, latest) ? shown : latest);
      });
      return;
    }
    setRange((current) => (sameRange(current, next) ? current : next));
  }, [motion]);

  // The programmes come from the page's store, which reads one batch at a time from the latest wish: the rows on
  // screen first, then those the scroll heads to. A lane keeps the rows it has until new ones are read.
  const ahead = useMemo(
    () => wantedStreamIds(channels, range, direction.current, currentStreamId),
    // The direction is read with the range it was taken from.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [channels, range, currentStreamId],
  );
  const wanted = lazy ? ahead : NO_IDS;
  const allIds = useMemo(() => (lazy ? [] : channels.map((c) => c.stream_id)), [lazy, channels]);
  // The logos of the rows read ahead load with them.
  const byId = useMemo(() => new Map(channels.map((c) => [c.stream_id, c])), [channels]);
  const logoCacheEnabled = useSettingsStore((s) => s.logoCacheEnabled) === true;
  useEffect(() => prefetchLogos(ahead.map((id) => byId.get(id)?.stream_icon ?? ''), logoCacheEnabled), [ahead, byId, logoCacheEnabled]);
  const windowed = useGuidePrograms(wanted, loadStart, loadEnd, !lazy || !settingsLoaded);
  const everything = useAllPrograms(allIds, lazy || !settingsLoaded);
  const programs = lazy ? windowed : everything;

  // Activation: the previewed channel twice within 500 ms closes the guide; otherwise it plays.
  const lastActivation = useRef<{ at: number; streamId: string } | null>(null);
  const clickedInList = useRef(false);
  const { onPlay, onClose } = props;
  const activate = useCallback((channel: ChannelRow) => {
    const at = Date.now();
    const last = lastActivation.current;
    if (channel.stream_id === currentStreamId && last !== null && last.streamId === channel.stream_id && at - last.at <= DOUBLE_ACTIVATION_MS) {
      lastActivation.current = null;
      onClose?.();
      return;
    }
    lastActivation.current = { at, streamId: channel.stream_id };
    clickedInList.current = true;
    onPlay(channel);
  }, [currentStreamId, onPlay, onClose]);

  // The previewed channel stays in view when it changes other than by a click in the list.
  useEffect(() => {
    if (!visible || channels.length === 0 || currentStreamId === null) return;
    if (clickedInList.current) {
      clickedInList.current = false;
      return;
    }
    const index = channels.findIndex((c) => c.stream_id === currentStreamId);
    if (index < 0) return;
    const known = reported.current;
    if (known === null || known.last === 0 || index < known.first || index > known.last) {
      list.current?.scrollToIndex({ index, align: 'center' });
      return;
    }
    const lower = Math.min(channels.length - 1, known.first + KEEP_IN_VIEW_MARGIN);
    const upper = Math.max(0, known.last - KEEP_IN_VIEW_MARGIN);
    if (index >= upper - KEEP_IN_VIEW_STEP) {
      list.current?.scrollToIndex({ index: Math.min(channels.length - 1, index + KEEP_IN_VIEW_STEP), align: 'end', behavior: 'smooth' });
    } else if (index <= lower + KEEP_IN_VIEW_STEP) {
      list.current?.scrollToIndex({ index: Math.max(0, index - KEEP_IN_VIEW_STEP), align: 'start', behavior: 'smooth' });
    }
    // Only a change of the previewed channel moves the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentStreamId, visible]);

  // Hours step with the arrow keys while the guide shows, except while typing.
  const { goBack, goForward, goToNow } = time;
  useEffect(() => {
    if (!visible) return undefined;
    const onKey = (event: globalThis.KeyboardEvent) => {
      // A key the cursor used (Right into a lane, Left and Right along it) steps nothing.
      if (event.defaultPrevented || (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight')) return;
      const target = event.target as HTMLElement | null;
      if (target !== null && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable)) return;
      event.preventDefault();
      if (event.key === 'ArrowLeft') goBack();
      else goForward();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [visible, goBack, goForward]);

  // The cursor: a row and, in its lane, a programme (null: the channel cell). It follows the focus, and its cell is
  // the grid's one stop in the Tab order.
  const [cursor, setCursor] = useState<{ row: number; programId: string | null }>({ row: 0, programId: null });
  useEffect(() => setCursor({ row: 0, programId: null }), [listIdentity]);
  const onGridFocus = useCallback((row: number, programId: string | null) => {
    setCursor((current) => (current.row === row && current.programId === programId ? current : { row, programId }));
  }, []);
  // The row is scrolled into view before its cell or block takes the focus; a block that is not drawn (yet) leaves
  // the focus where it is.
  const focusAt = useCallback((index: number, programId: string | null) => {
    const row = Math.min(Math.max(0, index), channels.length - 1);
    setCursor({ row, programId });
    list.current?.scrollToIndex({ index: row, align: 'auto' });
    const find = () => {
      if (programId === null) return scrollRef.current?.querySelector<HTMLElement>(`.guide-channel-cell[data-index="${row}"]`);
      const blocks = scrollRef.current?.querySelectorAll<HTMLElement>(`.virtual-list__row[data-index="${row}"] .program-block[data-program-id]`);
      return [...(blocks ?? [])].find((block) => block.dataset.programId === programId);
    };
    const take = (attempt: number) => {
      const target = find();
      if (target) target.focus({ preventScroll: true });
      else if (attempt < FOCUS_ATTEMPTS) requestAnimationFrame(() => take(attempt + 1));
    };
    requestAnimationFrame(() => take(0));
  }, [channels.length]);

  const guideWindow = useMemo(() => ({ windowStart, windowEnd, pixelsPerHour }), [windowStart, windowEnd, pixelsPerHour]);
  const programmesOf = useCallback((index: number) => laneProgrammes(programs.get(channels[index]?.stream_id ?? '')), [programs, channels]);
  const onGridKeyDown = useCallback((event: KeyboardEvent, index: number, programId: string | null) => {
    const step = { ArrowDown: 1, ArrowUp: -1, PageDown: PAGE_ROWS, PageUp: -PAGE_ROWS }[event.key];
    if (programId === null) {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        activate(channels[index]);
      } else if (step !== undefined) {
        event.preventDefault();
        focusAt(index + step, null);
      } else if (event.key === 'Home' || event.key === 'End') {
        event.preventDefault();
        focusAt(event.key === 'Home' ? 0 : channels.length - 1, null);
      } else if (event.key === 'ArrowRight' && !threeColumn) {
        const entry = entryBlock(drawnBlocks(programmesOf(index), guideWindow), Date.now());
        if (entry === null) return;
        event.preventDefault();
        focusAt(index, entry.id);
      }
      return;
    }
    // Enter and Space belong to the block itself, which does what its click does.
    const lane = programmesOf(index);
    const drawn = drawnBlocks(lane, guideWindow);
    const at = drawn.findIndex((b) => b.id === programId);
    if (at < 0) return;
    if (event.key === 'ArrowLeft') {
      event.preventDefault();
      focusAt(index, at > 0 ? drawn[at - 1].id : null);
    } else if (event.key === 'ArrowRight') {
      event.preventDefault();
      const next = drawn[at + 1] ?? lane[lane.findIndex((b) => b.id === programId) + 1];
      if (next === undefined) return;
      // The next programme lies past the window's edge: the window steps forward until it shows.
      if (at === drawn.length - 1) for (let hours = hoursToShow(next, guideWindow); hours > 0; hours--) goForward();
      focusAt(index, next.id);
    } else if (step !== undefined) {
      event.preventDefault();
      const row = Math.min(Math.max(0, index + step), channels.length - 1);
      const target = blockAtTime(drawnBlocks(programmesOf(row), guideWindow), blockTime(drawn[at], guideWindow));
      focusAt(row, target?.id ?? null);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      focusAt(index, null);
    }
  }, [activate, channels, focusAt, threeColumn, programmesOf, guideWindow, goForward]);

  // The tab stop stays on a rendered row: the cursor's while it is rendered, else the first rendered one.
  // Kept on the same row while that one stays rendered, so a scroll step re-renders no lane for it.
  cursorRow.current = cursor.row;
  const tabRow = tabStopRow(cursor.row, heldTabRow.current, range, channels.length);
  heldTabRow.current = tabRow;
  const tabStop = tabRow === cursor.row ? cursor.programId : null;

  const contentHeight = useListContentHeight(scroller);
  const nowLeft = nowLinePosition(now, windowStart, pixelsPerHour, availableWidth);
  // The header's texts change with the window and the clock, not with the scroll steps that re-render the grid.
  const clockText = useMemo(() => formatGuideTime(now, clockFormat, showDate), [now, clockFormat, showDate]);
  const markerLabels = useMemo(
    () => hourMarkers(windowStart, windowEnd, visibleHours, pixelsPerHour, availableWidth)
      .map(({ time: at, left }) => ({ key: at.getTime(), left, text: formatGuideTime(at, clockFormat, showDate) })),
    [windowStart, windowEnd, visibleHours, pixelsPerHour, availableWidth, clockFormat, showDate],
  );

  const renderLane = useCallback((channel: ChannelRow, index: number) => (
    <GuideLane
      channel={channel}
      index={index}
      programs={programs.get(channel.stream_id) ?? null}
      windowStart={windowStart}
      windowEnd={windowEnd}
      pixelsPerHour={pixelsPerHour}
      visibleHours={visibleHours}
      isCurrent={channel.stream_id === currentStreamId}
      recordings={recordings}
      onActivate={activate}
      onCatchup={props.onCatchup}
      onGridKeyDown={onGridKeyDown}
      onGridFocus={onGridFocus}
      tabStop={index === tabRow ? tabStop : undefined}
      threeColumn={threeColumn}
      now={threeColumn ? now : 0}
      showPlaylistName={showPlaylistName}
      sourceNames={sourceNames}
      onContextMenu={props.onChannelContextMenu}
      t={t}
      clockFormat={clockFormat}
    />
  ), [programs, windowStart, windowEnd, pixelsPerHour, visibleHours, currentStreamId, recordings, activate, props.onCatchup, onGridKeyDown, onGridFocus, tabRow, tabStop, threeColumn, now, showPlaylistName, sourceNames, props.onChannelContextMenu, t, clockFormat]);

  // The letter jumper: the row goes to the top, and the next automatic scroll to the previewed row is skipped.
  const scrollRequest = props.scrollRequest ?? null;
  useEffect(() => {
    if (scrollRequest === null) return;
    clickedInList.current = true;
    list.current?.scrollToIndex({ index: scrollRequest.index, align: 'start' });
  }, [scrollRequest]);

  if (channels.length === 0) {
    return (
      <div className="guide-grid guide-grid-empty" ref={setRoot}>
        <div className="guide-empty">{t('common:noChannels')}</div>
      </div>
    );
  }

  return (
    <div
      className={`guide-grid${threeColumn ? ' three-column' : ''}`}
      ref={setRoot}
      style={{
        ['--epg-time-area-width' as string]: `${availableWidth}px`,
        ...(props.channelColumnWidth === undefined ? {} : { ['--epg-channel-column-width' as string]: `${props.channelColumnWidth}px` }),
      }}
    >
      <div className="guide-toolbar">
        <span className="guide-clock">{clockText}</span>
        {!threeColumn && (
        <div className="guide-hour-nav" role="group">
          <button type="button" className="guide-nav-button guide-nav-previous" onClick={goBack} title={t('common:previousHour')}>
            ‹ {t('common:previousHour')}
          </button>
          <button type="button" className="guide-nav-button guide-nav-now" onClick={goToNow} disabled={time.isAtNow}>
            {t('common:now')}
          </button>
          <button type="button" className="guide-nav-button guide-nav-next" onClick={goForward} title={t('common:nextHour')}>
            {t('common:nextHour')} ›
          </button>
        </div>
        )}
      </div>
      {!threeColumn && (
      <div className="guide-time-header">
        <div className="guide-time-header-corner" style={{ width: columnWidth }} />
        <div className="guide-time-axis" style={{ width: availableWidth }}>
          {markerLabels.map(({ key, left, text }) => (
            <span key={key} className="guide-hour-marker" style={{ left }}>
              {text}
            </span>
          ))}
          {nowLeft !== null && <span className="guide-now-line guide-now-line-header" style={{ left: nowLeft }} />}
        </div>
      </div>
      )}
      <div className="guide-lanes-scroll" ref={setScroller} style={{ overflowY: 'auto' }}>
        <ScrollMotionContext.Provider value={motion}>
        <div className="guide-lanes-content">
          <VirtualList
            key={listIdentity}
            ref={list}
            items={channels}
            estimateItemHeight={rowHeight.estimate}
            overscan={LIST_OVERSCAN}
            getKey={(channel) => channel.stream_id}
            renderItem={renderLane}
            onRangeChange={onRangeChange}
            onVirtualItemsChange={rowHeight.onMeasured}
          />
          {nowLeft !== null && !threeColumn && (
            <div
              className="guide-now-line guide-now-line-lanes"
              style={{ left: columnWidth + nowLeft, height: contentHeight > 0 ? contentHeight : undefined }}
            />
          )}
        </div>
        </ScrollMotionContext.Provider>
      </div>
    </div>
  );
}
