// The right-hand pane of the three-column view: the live header of the
// previewed channel and its schedule from the programme on air onwards,
// grouped by day.
import { useEffect, useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { type ProgramRow, toTimeMs, useAllPrograms, useCurrentProgram } from '../epg';
import { currentLocale } from '../i18n';
import { type ChannelRow, displayName } from '../live';
import { useUIStore } from '../common/uiStore';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useChannelPath } from '../player';
import { hasCatchup } from './programBlock';
import { catchupRequest, programProgress, type CatchupRequest } from './programBlock';
import { scheduleItems, type ScheduleItem } from './schedule';
import { formatGuideSpan } from './timeLabel';
import { VirtualList, type VirtualListHandle } from '../common/VirtualList';

const HEADER_HEIGHT = 30;
const ROW_HEIGHT = 78;
const SCROLL_RETRY_MS = 150;
const SCROLL_RETRIES = 20;

export interface ThreeColumnPaneProps {
  channel: ChannelRow | null;
  now: number;
  onCatchup?: (channel: ChannelRow, request: CatchupRequest) => void;
  /** Opens the list of all the channel's programmes. */
  onViewAll?: () => void;
  /** A right-click on a row opens the programme's menu. */
  onProgramContextMenu?: (channel: ChannelRow, program: ProgramRow, at: { x: number; y: number }) => void;
  /** The category browsed, whose name the full channel path shows. */
  categoryKey?: string | null;
}

function shortDay(midnight: number): string {
  try {
    return new Intl.DateTimeFormat(currentLocale(), { month: 'short', day: 'numeric' }).format(midnight);
  } catch {
    return new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric' }).format(midnight);
  }
}

export function ThreeColumnPane({ channel, now, onCatchup, onViewAll, onProgramContextMenu, categoryKey = null }: ThreeColumnPaneProps) {
  const { t } = useTranslation();
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const ids = useMemo(() => (channel === null ? [] : [channel.stream_id]), [channel]);
  const loaded = useAllPrograms(ids, channel === null);
  // The fallback reader of the programme on air, for a channel whose loaded list does not cover now.
  const fallback = useCurrentProgram(channel?.stream_id ?? null);
  const programs = useMemo(() => (channel === null ? [] : loaded.get(channel.stream_id) ?? []), [channel, loaded]);
  const items = useMemo(() => scheduleItems(programs, now, fallback), [programs, now, fallback]);
  const onAirItem = items.find((i): i is Extract<ScheduleItem, { kind: 'program' }> => i.kind === 'program' && i.current);
  const onAir: ProgramRow | null = onAirItem?.program ?? null;

  const showFullPath = useSettingsStore((s) => s.epgShowFullChannelPath) === true;
  const path = useChannelPath(channel === null ? null : { ...channel, source_id: channel.source_id ?? '' }, categoryKey, showFullPath);

  const list = useRef<VirtualListHandle>(null);
  const itemsRef = useRef(items);
  itemsRef.current = items;
  // After the channel changes the row on air comes to the top, tried again while it is not there yet.
  useEffect(() => {
    let tries = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const attempt = () => {
      const index = itemsRef.current.findIndex((i) => i.kind === 'program' && i.current);
      if (index >= 0 && list.current !== null) {
        list.current.scrollToIndex({ index, align: 'start' });
        return;
      }
      if (tries < SCROLL_RETRIES) {
        tries += 1;
        timer = setTimeout(attempt, SCROLL_RETRY_MS);
      }
    };
    attempt();
    return () => clearTimeout(timer);
  }, [channel?.stream_id]);

  if (channel === null) {
    return (
      <aside className="three-column-pane three-column-pane-empty">
        <p>{t('common:selectAChannel')}</p>
      </aside>
    );
  }
  const catchup = hasCatchup(channel);
  const times = onAir === null ? '' : formatGuideSpan(onAir.start, onAir.end, clockFormat);
  const tooltip = [onAir?.title, onAir?.subtitle, times, onAir?.description, catchup ? t('epg:clickPlayCatchup') : null]
    .filter((line): line is string => typeof line === 'string' && line !== '')
    .join('\n');
  const progress = onAir === null ? 0 : programProgress(onAir, now);
  const play = (program: ProgramRow) => onCatchup?.(channel, catchupRequest(program, 1));

  const renderItem = (item: ScheduleItem) => {
    if (item.kind === 'day') {
      const label = item.daysAgo === 0 ? t('time:today') : item.daysAgo === 1 ? t('time:yesterday') : shortDay(item.midnight);
      return <div className="schedule-day">{label}</div>;
    }
    const p = item.program;
    const clickable = toTimeMs(p.start) <= now && catchup && onCatchup !== undefined;
    return (
      <div
        className={`schedule-row${item.current ? ' current' : ''}${clickable ? ' clickable' : ''}`}
        role={clickable ? 'button' : undefined}
        tabIndex={clickable ? 0 : undefined}
        onClick={clickable ? () => play(p) : undefined}
        onKeyDown={clickable ? (event) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            play(p);
          }
        } : undefined}
        onContextMenu={onProgramContextMenu && ((event) => {
          event.preventDefault();
          onProgramContextMenu(channel, p, { x: event.clientX, y: event.clientY });
        })}
      >
        <span className="schedule-times">{formatGuideSpan(p.start, p.end, clockFormat)}</span>
        <span className="schedule-title">
          {p.title}
          {item.current && <span className="schedule-running">{t('common:running')}</span>}
        </span>
        {p.description && <span className="schedule-description">{p.description}</span>}
      </div>
    );
  };

  return (
    <aside className="three-column-pane">
      <header className="live-header" title={tooltip}>
        <div className="live-header-top">
          <span className="live-header-badge">● {t('common:live')}</span>
          {path === '' && <span className="live-header-channel">{displayName(channel)}</span>}
        </div>
        <h3 className="live-header-title">{onAir?.title || t('common:noProgramInfo')}</h3>
        {onAir !== null && <span className="live-header-times">{times}</span>}
        {path !== '' && <span className="live-header-path">{path}</span>}
        {onAir?.description && <p className="live-header-description">{onAir.description}</p>}
        <span className="live-header-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(progress)}>
          <span className="live-header-progress-fill" style={{ width: `${progress}%` }} />
        </span>
        {onViewAll && (
          <button type="button" className="program-details-view-all" onClick={onViewAll}>
            {t('live:viewAllPrograms')}
          </button>
        )}
      </header>
      <div className="schedule-scroll" style={{ overflowY: 'auto' }}>
        {items.length === 0 ? (
          <p className="schedule-empty">{t('common:noProgramInfo')}</p>
        ) : (
          <VirtualList
            key={channel.stream_id}
            ref={list}
            items={items}
            estimateItemHeight={(index) => (items[index]?.kind === 'day' ? HEADER_HEIGHT : ROW_HEIGHT)}
            overscan={6}
            getKey={(item) => (item.kind === 'day' ? `day:${item.key}` : `p:${item.program.id}`)}
            renderItem={renderItem}
          />
        )}
      </div>
    </aside>
  );
}
