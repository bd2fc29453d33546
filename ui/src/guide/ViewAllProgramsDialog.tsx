// Every programme of one channel across days: day chips with counts, a search
// over titles, subtitles and descriptions, and a virtual list with day
// separators whose first one follows the scroll as a sticky heading. Past
// programmes of a catch-up channel play from the archive; a right-click or a
// card's "More options" opens the programme's menu.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { type ProgramRow, toTimeMs } from '../epg';
import { currentLocale } from '../i18n';
import { type ChannelRow, displayName } from '../live';
import { Dialog } from '../common/Dialog';
import { useUIStore } from '../common/uiStore';
import {
  daysBeforeToday,
  groupByDay,
  initialDay,
  isAiring,
  matchesSearch,
  readAllPrograms,
  type ProgramDay,
} from './allPrograms';
import { hasCatchup } from './programBlock';
import { catchupRequest, type CatchupRequest } from './programBlock';
import { ProgramMenu, type ProgramMenuTarget } from './ProgramMenu';
import { formatGuideTime } from './timeLabel';
import { VirtualList, type VirtualListHandle } from '../common/VirtualList';
import './allPrograms.css';

const CLOCK_MS = 60_000;
const SEPARATOR_HEIGHT = 48;
const CARD_HEIGHT = 62;
const STICKY_PUSH_PX = 44;
const MENU_GAP_PX = 4;
const ALL = 'all';

type Item = { kind: 'separator'; day: ProgramDay; count: number } | { kind: 'card'; program: ProgramRow; day: ProgramDay };

export interface ViewAllProgramsDialogProps {
  open: boolean;
  channel: ChannelRow | null;
  onClose(): void;
  onCatchup?: (channel: ChannelRow, request: CatchupRequest) => void;
}

function dateText(ms: number, now: number, options: Intl.DateTimeFormatOptions): string {
  const withYear = new Date(ms).getFullYear() !== new Date(now).getFullYear() ? { ...options, year: 'numeric' as const } : options;
  try {
    return new Intl.DateTimeFormat(currentLocale(), withYear).format(ms);
  } catch {
    return new Intl.DateTimeFormat(undefined, withYear).format(ms);
  }
}

export function ViewAllProgramsDialog({ open, channel, onClose, onCatchup }: ViewAllProgramsDialogProps) {
  if (!open || channel === null) return null;
  return <AllProgramsContent key={channel.stream_id} channel={channel} onClose={onClose} onCatchup={onCatchup} />;
}

function AllProgramsContent({ channel, onClose, onCatchup }: { channel: ChannelRow; onClose(): void; onCatchup?: ViewAllProgramsDialogProps['onCatchup'] }) {
  const { t } = useTranslation();
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const [now, setNow] = useState(() => Date.now());
  const [programs, setPrograms] = useState<ProgramRow[] | null>(null);
  const [chosenDay, setChosenDay] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const catchup = hasCatchup(channel);
  const name = displayName(channel);
  // Drawn inside the dialog: outside it a modal dialog takes no presses.
  const [menu, setMenu] = useState<ProgramMenuTarget | null>(null);
  const openMenu = (program: ProgramRow, at: ProgramMenuTarget['at']) => setMenu({ channel, program, at });

  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    let live = true;
    void readAllPrograms(channel.stream_id, Date.now()).then((rows) => {
      if (live) setPrograms(rows);
    });
    return () => {
      live = false;
    };
  }, [channel.stream_id]);

  const days = useMemo(() => groupByDay(programs ?? []), [programs]);
  const total = useMemo(() => days.reduce((sum, day) => sum + day.programs.length, 0), [days]);
  // The first day shown is picked once the programmes are there; "all" is a choice too.
  const day = chosenDay ?? (programs === null ? null : initialDay(days, now) ?? ALL);

  const items = useMemo(() => {
    const out: Item[] = [];
    for (const d of days) {
      if (day !== ALL && d.key !== day) continue;
      const matching = d.programs.filter((p) => matchesSearch(p, search));
      if (matching.length === 0) continue;
      if (day === ALL) out.push({ kind: 'separator', day: d, count: matching.length });
      for (const program of matching) out.push({ kind: 'card', program, day: d });
    }
    return out;
  }, [days, day, search]);

  const list = useRef<VirtualListHandle>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const [sticky, setSticky] = useState<{ day: ProgramDay; count: number; shift: number } | null>(null);

  const updateSticky = useCallback(() => {
    const box = scroller.current;
    const handle = list.current;
    if (day !== ALL || box === null || handle === null) {
      setSticky(null);
      return;
    }
    const top = box.scrollTop;
    const rendered = handle.getVirtualItems();
    const first = rendered.find((v) => v.start + v.size > top);
    if (first === undefined) return setSticky(null);
    const item = items[first.index];
    if (item === undefined) return setSticky(null);
    const count = items.filter((i) => i.kind === 'separator' && i.day.key === item.day.key).map((i) => (i.kind === 'separator' ? i.count : 0))[0] ?? 0;
    const next = rendered.find((v) => v.index > first.index && items[v.index]?.kind === 'separator');
    const distance = next === undefined ? Infinity : next.start - top;
    const shift = distance < STICKY_PUSH_PX ? STICKY_PUSH_PX - distance : 0;
    setSticky((current) => (current?.day.key === item.day.key && current.shift === shift && current.count === count ? current : { day: item.day, count, shift }));
  }, [day, items]);

  useLayoutEffect(() => {
    updateSticky();
  }, [updateSticky]);

  // Once per day choice (not while searching) the programme on air comes to the centre, else the list starts at the top.
  const positioned = useRef<string | null>(null);
  useEffect(() => {
    if (programs === null || day === null || search.trim() !== '' || positioned.current === day) return undefined;
    positioned.current = day;
    let frame = 0;
    // Once more a frame later: the first scroll lands on estimated heights, the second on measured ones.
    const place = (again: boolean) => {
      const index = items.findIndex((i) => i.kind === 'card' && isAiring(i.program, Date.now()));
      if (index >= 0) list.current?.scrollToIndex({ index, align: 'center' });
      else if (scroller.current !== null) scroller.current.scrollTop = 0;
      updateSticky();
      if (again) frame = requestAnimationFrame(() => place(false));
    };
    frame = requestAnimationFrame(() => place(true));
    return () => cancelAnimationFrame(frame);
  }, [programs, day, search, items, updateSticky]);

  const dayLabel = (d: ProgramDay) => {
    const diff = daysBeforeToday(d.midnight, now);
    if (diff === 0) return t('time:today');
    if (diff === -1) return t('time:tomorrow');
    if (diff === 1) return t('time:yesterday');
    return dateText(d.midnight, now, { weekday: 'short', month: 'short', day: 'numeric' });
  };
  const dayTag = (d: ProgramDay) => {
    const diff = daysBeforeToday(d.midnight, now);
    return diff === 0 ? t('time:today') : diff === -1 ? t('time:tomorrow') : diff === 1 ? t('time:yesterday') : null;
  };

  const play = (program: ProgramRow) => {
    if (onCatchup === undefined) return;
    onCatchup(channel, catchupRequest(program, 1));
    onClose();
  };

  const separator = (d: ProgramDay, count: number) => (
    <>
      <span className="all-programs-separator-date">{dateText(d.midnight, now, { weekday: 'long', month: 'long', day: 'numeric' })}</span>
      {dayTag(d) !== null && <span className="all-programs-separator-tag">{dayTag(d)}</span>}
      <span className="all-programs-separator-count">{t('common:programsCount', { count })}</span>
    </>
  );

  const renderItem = (item: Item, index: number) => {
    if (item.kind === 'separator') {
      // The first separator is covered by the sticky copy above the list.
      return (
        <div className="all-programs-separator" style={index === 0 ? { visibility: 'hidden' } : undefined} aria-hidden={index === 0 || undefined}>
          {separator(item.day, item.count)}
        </div>
      );
    }
    const p = item.program;
    const start = toTimeMs(p.start);
    const end = toTimeMs(p.end);
    const current = isAiring(p, now);
    const clickable = end <= now && catchup && onCatchup !== undefined;
    const times = `${formatGuideTime(p.start, clockFormat)} – ${formatGuideTime(p.end, clockFormat)}`;
    const tooltip = [
      p.title ?? '',
      p.subtitle ?? null,
      `${dateText(start, now, { weekday: 'short', month: 'short', day: 'numeric' })} • ${times}`,
      p.description ?? null,
      clickable ? t('epg:clickPlayCatchup') : t('live:viewAllTip'),
    ].filter((line): line is string => line !== null && line !== '').join('\n');
    const activate = clickable ? () => play(p) : undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      if (activate !== undefined && (event.key === 'Enter' || event.key === ' ') && event.target === event.currentTarget) {
        event.preventDefault();
        activate();
      }
    };
    return (
      <div
        className={`all-programs-card${current ? ' current' : ''}${clickable ? ' clickable' : ''}${end <= now ? ' past' : ''}`}
        title={tooltip}
        data-program-id={p.id}
        role={clickable ? 'button' : undefined}
        tabIndex={clickable ? 0 : undefined}
        onClick={activate}
        onKeyDown={onKeyDown}
        onContextMenu={(event) => {
          event.preventDefault();
          openMenu(p, { x: event.clientX, y: event.clientY });
        }}
      >
        <span className={`all-programs-times${current ? ' current' : ''}`}>{times}</span>
        <span className="all-programs-body">
          <span className="all-programs-title">
            {p.title}
            {current && <span className="all-programs-running">{t('common:running')}</span>}
          </span>
          {p.subtitle && <span className="all-programs-subtitle">{p.subtitle}</span>}
          {p.description && <span className="all-programs-description">{p.description}</span>}
        </span>
        {clickable && (
          <button
            type="button"
            className="all-programs-catchup-button"
            aria-label={t('epg:clickPlayCatchup')}
            title={t('epg:clickPlayCatchup')}
            onClick={(event) => {
              event.stopPropagation();
              play(p);
            }}
          >
            ↺
          </button>
        )}
        <button
          type="button"
          className="all-programs-more-button"
          aria-label={t('common:moreOptions', { defaultValue: 'More options' })}
          title={t('common:moreOptions', { defaultValue: 'More options' })}
          onClick={(event) => {
            event.stopPropagation();
            const box = event.currentTarget.getBoundingClientRect();
            openMenu(p, { x: box.left, y: box.bottom + MENU_GAP_PX });
          }}
          onKeyDown={(event) => event.stopPropagation()}
        >
          ⋮
        </button>
      </div>
    );
  };

  const icon = (
    <span className="all-programs-logo" aria-hidden="true">
      {typeof channel.stream_icon === 'string' && /^https?:\/\//i.test(channel.stream_icon) ? <img src={channel.stream_icon} alt="" /> : (
        <svg width="22" height="22" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
          <rect x="2" y="7" width="20" height="14" rx="2" />
          <polyline points="17 2 12 7 7 2" />
        </svg>
      )}
    </span>
  );
  const headerContent = (
    <span className="all-programs-meta">
      {programs !== null && (
        <span className="all-programs-counts">
          {t('common:daysCount', { count: days.length })} • {t('common:programsCount', { count: total })}
        </span>
      )}
      {catchup && (
        <span className="all-programs-catchup-badge" title={t('epg:catchupSupported', { defaultValue: 'Catch-up supported on this channel' })}>
          {t('player:catchup')}
        </span>
      )}
    </span>
  );

  let body;
  if (programs === null) body = <p className="all-programs-empty">{t('common:loading')}</p>;
  else if (total === 0) body = <p className="all-programs-empty">{t('common:noProgramInfo')}</p>;
  else if (items.length === 0)
    body = (
      <div className="all-programs-empty">
        <p>{t('common:noProgramsFound', { defaultValue: 'No matching programs found' })}</p>
        {search !== '' && (
          <button type="button" className="all-programs-empty-action" onClick={() => setSearch('')}>
            {t('common:clearSearch')}
          </button>
        )}
        {day !== ALL && (
          <button type="button" className="all-programs-empty-action" onClick={() => setChosenDay(ALL)}>
            {t('common:searchAllDays', { defaultValue: 'Search across all days' })}
          </button>
        )}
      </div>
    );
  else
    body = (
      <>
        {sticky !== null && (
          <div className="all-programs-separator all-programs-sticky" style={{ transform: `translateY(-${sticky.shift}px)` }}>
            {separator(sticky.day, sticky.count)}
          </div>
        )}
        <div className="all-programs-scroll" ref={scroller} onScroll={updateSticky}>
          <VirtualList
            key={`${channel.stream_id}:${day}`}
            ref={list}
            items={items}
            scrollRef={scroller}
            estimateItemHeight={(index) => (items[index]?.kind === 'separator' ? SEPARATOR_HEIGHT : CARD_HEIGHT)}
            overscan={8}
            getKey={(item) => (item.kind === 'separator' ? `day:${item.day.key}` : `p:${item.program.id}`)}
            renderItem={renderItem}
            onVirtualItemsChange={updateSticky}
          />
        </div>
      </>
    );

  return (
    <Dialog
      title={name}
      onClose={onClose}
      className="all-programs-dialog"
      backdrop
      icon={icon}
      headerContent={headerContent}
    >
      <div className="all-programs-tools">
        <input
          type="search"
          className="all-programs-search"
          value={search}
          placeholder={t('common:searchPrograms', { defaultValue: 'Search programs by title or description...' })}
          aria-label={t('common:searchPrograms', { defaultValue: 'Search programs by title or description...' })}
          onChange={(event) => setSearch(event.target.value)}
        />
        {programs !== null && days.length > 0 && (
          <div className="all-programs-chips" role="group" aria-label={t('live:viewAllPrograms')}>
            <button type="button" className={`all-programs-chip${day === ALL ? ' active' : ''}`} aria-pressed={day === ALL} onClick={() => setChosenDay(ALL)}>
              {t('common:all')} <span className="all-programs-chip-count">{total}</span>
            </button>
            {days.map((d) => (
              <button
                key={d.key}
                type="button"
                className={`all-programs-chip${day === d.key ? ' active' : ''}`}
                aria-pressed={day === d.key}
                data-day={d.key}
                onClick={() => setChosenDay(d.key)}
              >
                {dayLabel(d)} <span className="all-programs-chip-count">{d.programs.length}</span>
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="all-programs-list">{body}</div>
      {menu !== null && <ProgramMenu key={`${menu.program.id}:${menu.at.x}:${menu.at.y}`} target={menu} onClose={() => setMenu(null)} />}
      <footer className="all-programs-footer">
        <span>{t('live:viewAllTip')}</span>
        <span className="all-programs-esc">{t('live:escToClose')}</span>
      </footer>
    </Dialog>
  );
}
