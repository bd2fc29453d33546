// The channel-info overlay: a transparent box at the edge of the picture that
// names the live channel and its programme (time, what is left, a progress
// bar, the summary), shown when a channel starts.
import { useEffect, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../../common/uiStore';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { ChannelLogo, toTimeMs, useCurrentProgram } from '../../epg';
import type { Channel } from '../../live';
import { MetadataBadges } from '../../probe';
import type { CatchupInfo } from '../playbackItems';
import { useChannelPath } from './channelPath';
import { isPlaceholderChannel } from './ConnectionInfoPanel';
import { catchupProgress, leftParts, liveProgress, type ProgrammeProgress } from './panelRules';
import './overlays.css';

export interface ChannelInfoOverlayProps {
  channel: Channel | null;
  visible: boolean;
  hideDescription?: boolean;
  hideMetaBadge?: boolean;
  hideLogo?: boolean;
  hideTimer?: boolean;
  overlayPosition?: 'left' | 'right';
  logoShape?: 'square' | 'horizontal';
  /** Else the setting `channelInfoOverlayShowFullPath`. */
  showFullPath?: boolean;
  /** The category being browsed. */
  categoryId?: string | null;
  isCatchup?: boolean;
  catchupInfo?: CatchupInfo | null;
  position?: number;
  duration?: number;
  /** A word drawn in the logo's tile instead of a logo (the settings page's preview has no channel). */
  logoPlaceholder?: string;
  className?: string;
}

/** The programme block comes in a moment after the overlay, so a fast zap does not flash old programme text. */
const PROGRAMME_DELAY_MS = 300;

const CLOCK: Record<string, Intl.DateTimeFormat> = {};
function clockText(ms: number, clockFormat: string): string {
  const kind = clockFormat === '24h' ? '24h' : '12h';
  CLOCK[kind] ??= new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit', hour12: kind === '12h' });
  return Number.isFinite(ms) ? CLOCK[kind].format(ms) : '';
}

interface Programme {
  title: string;
  subtitle: string;
  description: string;
  start: number;
  end: number;
}

function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}

export function ChannelInfoOverlay(props: ChannelInfoOverlayProps) {
  const { channel, visible, isCatchup = false, catchupInfo = null, position = 0, duration = 0 } = props;
  const { t } = useTranslation();
  const clockFormat = useEpgClockFormat();
  const fullPathSetting = useSettingsStore((s) => s.channelInfoOverlayShowFullPath) === true;
  const opacity = Number(useSettingsStore((s) => s.channelInfoOverlayOpacity));
  const showFullPath = props.showFullPath ?? fullPathSetting;
  const drawn = channel !== null && !isPlaceholderChannel(channel);
  const live = useCurrentProgram(drawn && !isCatchup ? channel.stream_id : null);
  const path = useChannelPath(drawn ? channel : null, props.categoryId, drawn && showFullPath);
  const [programmeShown, setProgrammeShown] = useState(false);
  const now = useNow(visible && drawn && !isCatchup);

  useEffect(() => {
    if (!visible) {
      setProgrammeShown(false);
      return;
    }
    const timer = setTimeout(() => setProgrammeShown(true), PROGRAMME_DELAY_MS);
    return () => clearTimeout(timer);
  }, [visible, channel?.stream_id]);

  if (!drawn) return null;

  const programme: Programme | null =
    isCatchup && catchupInfo !== null
      ? {
          title: catchupInfo.programTitle,
          subtitle: '',
          description: catchupInfo.programDesc ?? '',
          start: catchupInfo.startTime,
          end: catchupInfo.startTime + catchupInfo.duration * 60_000,
        }
      : live !== null
        ? { title: live.title ?? '', subtitle: live.subtitle ?? '', description: live.description ?? '', start: toTimeMs(live.start), end: toTimeMs(live.end) }
        : null;
  const progress: ProgrammeProgress | null =
    programme === null ? null : isCatchup ? catchupProgress(position, duration) : liveProgress(programme.start, programme.end, now);
  const left = progress === null ? null : leftParts(progress.minutesLeft);
  const name = (showFullPath && path !== '' ? path : '') || (channel.alias ?? '').trim() || channel.name;
  const horizontal = props.logoShape === 'horizontal';
  const style = Number.isFinite(opacity) ? ({ '--cio-bg-opacity': String(opacity / 100) } as CSSProperties) : undefined;

  return (
    <aside
      className={`channel-info-overlay channel-info-overlay--${props.overlayPosition === 'right' ? 'right' : 'left'}${visible ? ' is-visible' : ''}${props.className ? ` ${props.className}` : ''}`}
      aria-label={t('player:channelInfo.label')}
      aria-hidden={!visible}
      style={style}
    >
      <div className="channel-info-top">
        {!props.hideLogo && props.logoPlaceholder !== undefined && (
          <span className={`channel-info-logo channel-info-logo--placeholder${horizontal ? ' channel-info-logo--horizontal' : ''}`}>
            {props.logoPlaceholder}
          </span>
        )}
        {!props.hideLogo && props.logoPlaceholder === undefined && channel.stream_icon && (
          <span className={`channel-info-logo${horizontal ? ' channel-info-logo--horizontal' : ''}`}>
            <ChannelLogo src={channel.stream_icon} name={channel.name} className="channel-info-logo-img" lazy={false} />
          </span>
        )}
        <div className="channel-info-names">
          <span className="channel-info-name">{name}</span>
          {!props.hideMetaBadge && <MetadataBadges streamId={channel.stream_id} location="overlay" singleLine />}
        </div>
      </div>
      {programmeShown && programme !== null && (
        <div className="channel-info-programme">
          <span className="channel-info-title">{programme.title}</span>
          {programme.subtitle !== '' && <span className="channel-info-subtitle">{programme.subtitle}</span>}
          {!props.hideTimer && progress !== null && left !== null && (
            <div className="channel-info-timer">
              <span className="channel-info-times">
                {clockText(programme.start, clockFormat)} - {clockText(programme.end, clockFormat)}
              </span>
              <span className="channel-info-left">
                {left.hours > 0
                  ? t('player:channelInfo.hoursMinutesLeft', { hours: left.hours, minutes: left.minutes })
                  : t('player:channelInfo.minutesLeft', { minutes: left.minutes })}
              </span>
              <span className="channel-info-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(progress.percent * 10) / 10}>
                <span className="channel-info-progress-fill" style={{ width: `${progress.percent}%` }} />
              </span>
            </div>
          )}
          {!props.hideDescription && programme.description !== '' && <p className="channel-info-description">{programme.description}</p>}
        </div>
      )}
    </aside>
  );
}
