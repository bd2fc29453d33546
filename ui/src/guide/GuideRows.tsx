// The search-result row (a channel with up to four programme cards) and the
// watchlist row (a channel with the watched programme and its marks).
import { memo, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { type ProgramRow, toTimeMs } from '../epg';
import { type ChannelRow, displayName } from '../live';
import { useUIStore } from '../common/uiStore';
import { ChannelCellBody } from './ChannelCell';
import type { WatchlistItem } from '../watchlist';
import { searchCardBadge, searchCardDuration, searchCardPrograms, type RecordingMark } from './liveRules';
import { programProgress } from './programBlock';
import { formatGuideSpan, formatGuideTime } from './timeLabel';

const hasNumber = (channel: ChannelRow) => channel.channel_num !== null && channel.channel_num !== undefined && String(channel.channel_num) !== '';

type T = ReturnType<typeof useTranslation>['t'];

function dayLabel(at: number, now: number, t: T): string {
  const day = (ms: number) => new Date(ms).toDateString();
  if (day(at) === day(now)) return t('time:today');
  if (day(at) === day(now + 86_400_000)) return t('time:tomorrow');
  return new Date(at).toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric' });
}

function durationText(program: ProgramRow, now: number, t: T): string {
  const d = searchCardDuration(program, now);
  if (d.key === 'underMinute') return t('time:lessThanMinute');
  const values = { hours: d.hours, minutes: d.minutes };
  if (d.left) return d.key === 'hoursMinutes' ? t('time:leftHM', values) : d.key === 'hours' ? t('time:leftH', values) : t('time:leftM', values);
  return d.key === 'hoursMinutes' ? t('time:durationHM', values) : d.key === 'hours' ? t('time:durationH', values) : t('time:durationM', values);
}

export interface SearchResultRowProps {
  channel: ChannelRow;
  programs: readonly ProgramRow[];
  now: number;
  recordings?: readonly RecordingMark[];
  showSource: boolean;
  isCurrent: boolean;
  onActivate(channel: ChannelRow): void;
  onChannelContextMenu?: (channel: ChannelRow, at: { x: number; y: number }) => void;
  /** A right-click on a card opens the programme's menu; on the channel cell, the channel's. */
  onProgramContextMenu?: (channel: ChannelRow, program: ProgramRow, at: { x: number; y: number }) => void;
}

export const SearchResultRow = memo(function SearchResultRow(props: SearchResultRowProps) {
  const { channel, now, recordings = [] } = props;
  const { t } = useTranslation();
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const cards = searchCardPrograms(props.programs, now);
  const activate = () => props.onActivate(channel);
  const recording = recordings.some((r) => r.channelId === channel.stream_id && r.isRecording);
  return (
    <div className={`guide-channel-row search-result-row${props.isCurrent ? ' currently-playing' : ''}`}>
      <div
        className="guide-channel-cell"
        role="button"
        tabIndex={0}
        data-stream-id={channel.stream_id}
        onClick={activate}
        onKeyDown={(event) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            activate();
          }
        }}
        onContextMenu={props.onChannelContextMenu && ((event: ReactMouseEvent) => {
          event.preventDefault();
          props.onChannelContextMenu!(channel, { x: event.clientX, y: event.clientY });
        })}
      >
        <ChannelCellBody channel={channel} showPlaylistName={props.showSource} badgeLocation="search">
          {hasNumber(channel) && (
            <span className="guide-channel-number">{t('common:channelNumber', { number: String(channel.channel_num) })}</span>
          )}
        </ChannelCellBody>
        {recording && <span className="guide-recording-dot" aria-hidden="true" />}
      </div>
      <div className="search-result-cards">
        {cards.length === 0 ? (
          <span className="search-result-empty">{t('common:noProgramInfo')}</span>
        ) : (
          cards.map((program) => {
            const badge = searchCardBadge(program, channel.stream_id, recordings, now);
            const live = badge === 'LIVE' || (toTimeMs(program.start) <= now && now < toTimeMs(program.end));
            const percent = live ? Math.round(programProgress(program, now)) : 0;
            const times = formatGuideSpan(program.start, program.end, clockFormat).replace(' - ', ' – ');
            const day = dayLabel(toTimeMs(program.start), now, t);
            const title = program.subtitle ? `${program.title ?? ''} - ${program.subtitle}` : program.title ?? '';
            const tip = `${title}\n${day} · ${times}${live ? ` (${t('common:elapsedPercent', { percent })})` : ''}`;
            return (
              <button type="button" key={program.id} className={`search-result-card badge-${badge.toLowerCase()}`} title={tip} onClick={activate}
                onContextMenu={props.onProgramContextMenu && ((event: ReactMouseEvent) => {
                  event.preventDefault();
                  props.onProgramContextMenu!(channel, program, { x: event.clientX, y: event.clientY });
                })}>
                <span className="search-card-head">
                  <span className={`search-card-badge ${badge.toLowerCase()}`}>
                    {badge === 'REC' ? t('common:rec') : badge === 'SCHEDULED' ? `🗓️ ${t('common:scheduled').toUpperCase()}` : badge === 'LIVE' ? t('common:live') : t('common:upcoming').toUpperCase()}
                  </span>
                  <span className="search-card-duration">{durationText(program, now, t)}</span>
                </span>
                <span className="search-card-title">{program.title}</span>
                <span className="search-card-footer">{`${day} · ${times}`}</span>
                {live && (
                  <span className="search-card-progress" aria-hidden="true">
                    <span style={{ width: `${percent}%` }} />
                  </span>
                )}
              </button>
            );
          })
        )}
      </div>
    </div>
  );
});

export interface WatchlistRowProps {
  item: WatchlistItem;
  channel: ChannelRow;
  program: ProgramRow;
  now: number;
  showPlaylistName: boolean;
  sourceNames: ReadonlyMap<string, string>;
  onActivate(channel: ChannelRow): void;
  onRemove(item: WatchlistItem): Promise<void>;
  /** Opens the watchlist settings of the item, where that dialog exists. */
  onEdit?: (item: WatchlistItem) => void;
}

const on = (value: unknown) => value === true || value === 1 || value === '1';

export const WatchlistRow = memo(function WatchlistRow(props: WatchlistRowProps) {
  const { item, channel, program, now } = props;
  const { t } = useTranslation();
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const [removing, setRemoving] = useState(false);
  const airing = Number(item.start_time) <= now && now < Number(item.end_time);
  const seconds = Number(item.autoswitch_seconds_before) || 0;
  return (
    <div className="guide-channel-row watchlist-row">
      <div className="guide-channel-cell" role="button" tabIndex={0} data-stream-id={channel.stream_id} onClick={() => props.onActivate(channel)}
        onKeyDown={(event) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            props.onActivate(channel);
          }
        }}>
        {airing && <span className="watchlist-live-dot" aria-hidden="true">●</span>}
        <ChannelCellBody channel={channel} showPlaylistName={props.showPlaylistName} sourceNames={props.sourceNames}>
          {hasNumber(channel) && (
            <span className="guide-channel-number">{t('common:channelNumber', { number: String(channel.channel_num) })}</span>
          )}
        </ChannelCellBody>
      </div>
      <div className="watchlist-body">
        <span className="watchlist-title">{program.title ?? item.program_title ?? displayName(channel)}</span>
        <span className="watchlist-when">
          {new Date(Number(item.start_time)).toLocaleDateString()} {formatGuideTime(Number(item.start_time), clockFormat)} - {formatGuideTime(Number(item.end_time), clockFormat)}
        </span>
        {on(item.reminder_enabled) && <span className="watchlist-mark" title={t('common:reminderMinutesBefore', { minutes: Number(item.reminder_minutes) || 0 })}>🔔</span>}
        {on(item.autoswitch_enabled) && (
          <span className="watchlist-mark" title={seconds > 0 ? t('common:autoSwitchSecondsBefore', { seconds }) : t('common:autoSwitch')}>🔄</span>
        )}
        <span className="watchlist-actions">
          {props.onEdit && (
            <button type="button" className="guide-nav-button" onClick={() => props.onEdit!(item)}>{t('common:editWatchlistSettings')}</button>
          )}
          <button
            type="button"
            className="guide-nav-button"
            disabled={removing}
            onClick={() => {
              setRemoving(true);
              void props.onRemove(item).catch(() => undefined).finally(() => setRemoving(false));
            }}
          >
            {t('common:removeFromWatchlist')}
          </button>
        </span>
      </div>
    </div>
  );
});
