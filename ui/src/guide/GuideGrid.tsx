// The guide's programme grid: a time header with the hour markers and the now
// line, and one lane per channel below it, virtualised, whose programmes are
// read only for the rows on screen and some rows around them. The arrow keys
// move one cursor over the channel cells and the programme blocks; the cell or
// block under it is the grid's only stop in the Tab order.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { prefetchLogos, useAllPrograms } from '../epg';
import type { ChannelRow } from '../live';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useUIStore } from '../common/uiStore';
import { useAppEvents } from '../common/pageEvents';
import { type ActiveRecording, type CatchupRequest } from './programBlock';
import { formatGuideTime } from './timeLabel';
import { hourMarkers, nowLinePosition } from './timeWindow';
import { useGuideRowHeight } from './useGuideRowHeight';
import { useGuideTimeWindow } from './useGuideTimeWindow';
import { useListContentHeight } from './useListContentHeight';
import { VirtualList, type VirtualListHandle } from '../common/VirtualList';
import { useGuidePrograms } from './programWindowStore';
import { blockAtTime, blockTime, drawnBlocks, entryBlock, hoursToShow, laneProgrammes, tabStopRow } from './gridFocus';
import { GuideLane } from './GuideLane';
import type { GuideProgram } from './ProgramBlock';
import { rangeDue, sameRange, wantedStreamIds } from './gridRows';
import { createScrollMotion, ScrollMotionContext } from './laneDeferral';
import { useAvailableWidth } from './useAvailableWidth';

/** Rows drawn beyond the visible ones, so a fast wheel finds them there. */
const LIST_OVERSCAN = 6;
const INITIAL_RANGE = { first: 0, last: 35 };
/** While the list scrolls fast, the grid takes the rendered range only once it has moved this many rows. */
const FAST_RANGE_STEP = 8;
const CLOCK_MS = 10_000;
const DOUBLE_ACTIVATION_MS = 500;
const KEEP_IN_VIEW_MARGIN = 5;
const KEEP_IN_VIEW_STEP = 2;
const PAGE_ROWS = 10;
const FOCUS_ATTEMPTS = 10;

const NO_IDS: readonly string[] = [];
const NO_RECORDINGS: readonly ActiveRecording[] = [];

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
  /** A right-click on a programme block. */
  onProgramContextMenu?: (channel: ChannelRow, program: GuideProgram, at: { x: number; y: number }) => void;
  /** A new token scrolls the list so the row at `index` is at the top (the letter jumper). */
  scrollRequest?: { index: number; token: number } | null;
  /** The channel column's width in px; the stylesheet's default without it. */
  channelColumnWidth?: number;
  /** Hears the rows the grid settled on (what it reads programmes for). */
  onRangeChange?: (range: { first: number; last: number }) => void;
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

  const { onRangeChange: rangeListener } = props;
  useEffect(() => rangeListener?.(range), [range, rangeListener]);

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
      onProgramContextMenu={props.onProgramContextMenu}
      t={t}
      clockFormat={clockFormat}
    />
  ), [programs, windowStart, windowEnd, pixelsPerHour, visibleHours, currentStreamId, recordings, activate, props.onCatchup, onGridKeyDown, onGridFocus, tabRow, tabStop, threeColumn, now, showPlaylistName, sourceNames, props.onChannelContextMenu, props.onProgramContextMenu, t, clockFormat]);

  // A controller stepping past the drawn rows asks for the row; it is centred at once and then focused by the engine.
  useAppEvents({
    'zelmo:spatial-scroll-to-index': (detail) => {
      const { surface, index } = (detail ?? {}) as { surface?: unknown; index?: unknown };
      if (!visible || surface !== 'channel-list' || typeof index !== 'number' || !Number.isInteger(index) || index < 0) return;
      list.current?.scrollToIndex({ index, align: 'center' });
    },
  });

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
