// The widgets pinned over the full-window live picture: recent channels,
// favourites, what comes next, and the pinned custom groups, in the user's
// order. Rows are plain text, so names and titles from a provider never
// become markup.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useEpgClockFormat } from '../../common/uiStore';
import { useDbQuery } from '../../data/useDbQuery';
import { toTimeMs, useCurrentProgram, useNextProgram } from '../../epg';
import {
  displayName,
  getRecentChannels,
  listCustomGroups,
  loadCustomGroupWidgetChannels,
  loadFavoriteWidgetChannels,
  onRecentChannelsUpdate,
} from '../../live';
import { useKeepInView, ROW_CHANNEL_ATTRIBUTE } from './keepInView';
import { playWidgetChannel } from './playWidgetChannel';
import { customGroupOf, RECENT_WIDGET_COUNT, useOrderedWidgets } from './widgetChoices';
import { timeSpan } from './widgetTexts';
import './widgets.css';

interface RowChannel {
  streamId: string;
  name: string;
}

function ChannelRow({ channel, playing }: { channel: RowChannel; playing: boolean }) {
  const { t } = useTranslation();
  const program = useCurrentProgram(channel.streamId);
  const title = program?.title ?? '';
  const play = () => void playWidgetChannel(channel.streamId);
  return (
    <div
      role="button"
      tabIndex={0}
      {...{ [ROW_CHANNEL_ATTRIBUTE]: channel.streamId }}
      className={['widget-row', playing ? 'playing' : ''].filter(Boolean).join(' ')}
      aria-current={playing ? 'true' : undefined}
      title={title === '' ? channel.name : t('widgets:nowOn', { name: channel.name, title })}
      onClick={play}
      onKeyDown={(event) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        play();
      }}
    >
      <span className="widget-row-name">{channel.name}</span>
      {title !== '' && <span className="widget-row-program">{title}</span>}
    </div>
  );
}

interface FrameProps {
  title: string;
  index: number;
  count: number;
  onMove(direction: -1 | 1): void;
  children: ReactNode;
}

function WidgetFrame({ title, index, count, onMove, children }: FrameProps) {
  const { t } = useTranslation();
  return (
    <section className="widget" aria-label={title}>
      <header className="widget-header">
        {index > 0 && (
          <button type="button" className="widget-move" title={t('widgets:moveLeft')} aria-label={t('widgets:moveLeft')} onClick={() => onMove(-1)}>
            ‹
          </button>
        )}
        <h3 className="widget-title">{title}</h3>
        {index < count - 1 && (
          <button type="button" className="widget-move" title={t('widgets:moveRight')} aria-label={t('widgets:moveRight')} onClick={() => onMove(1)}>
            ›
          </button>
        )}
      </header>
      {children}
    </section>
  );
}

function ChannelList({ channels, playingId }: { channels: readonly RowChannel[]; playingId: string | null }) {
  const list = useRef<HTMLDivElement>(null);
  useKeepInView(list, playingId, true);
  return (
    <div className="widget-list" ref={list}>
      {channels.map((channel) => (
        <ChannelRow key={channel.streamId} channel={channel} playing={channel.streamId === playingId} />
      ))}
    </div>
  );
}

interface WidgetProps {
  playingId: string | null;
  frame: Omit<FrameProps, 'title' | 'children'>;
}

function useRecentChannels(): RowChannel[] {
  const read = () => getRecentChannels().slice(0, RECENT_WIDGET_COUNT).map((entry) => ({ streamId: entry.streamId, name: entry.channelName }));
  const [recent, setRecent] = useState(read);
  useEffect(() => onRecentChannelsUpdate(() => setRecent(read())), []);
  return recent;
}

function RecentWidget({ playingId, frame }: WidgetProps) {
  const { t } = useTranslation();
  const recent = useRecentChannels();
  if (recent.length === 0) return null;
  return (
    <WidgetFrame title={t('widgets:recentWithCount', { count: RECENT_WIDGET_COUNT })} {...frame}>
      <ChannelList channels={recent} playingId={playingId} />
    </WidgetFrame>
  );
}

const asRows = (rows: readonly Parameters<typeof displayName>[0][]) => rows.map((row) => ({ streamId: row.stream_id, name: displayName(row) }));

function FavoritesWidget({ playingId, frame }: WidgetProps) {
  const { t } = useTranslation();
  const alphabetical = useSettingsStore((s) => s.alwaysSortFavoritesAlphabetically) === true;
  const favourites = useDbQuery(async () => asRows(await loadFavoriteWidgetChannels(alphabetical)), [alphabetical], [], 0, ['channels', 'categories']) ?? [];
  if (favourites.length === 0) return null;
  return (
    <WidgetFrame title={t('widgets:favorites')} {...frame}>
      <ChannelList channels={favourites} playingId={playingId} />
    </WidgetFrame>
  );
}

function CustomGroupWidget({ groupId, playingId, frame }: WidgetProps & { groupId: string }) {
  const groups = useDbQuery(() => listCustomGroups(), [], [], 0, 'custom_groups') ?? [];
  const channels = useDbQuery(async () => asRows(await loadCustomGroupWidgetChannels(groupId)), [groupId], [], 0, ['custom_group_channels', 'channels', 'sourcesMeta']) ?? [];
  const group = groups.find((entry) => entry.group_id === groupId);
  if (group === undefined || channels.length === 0) return null;
  return (
    <WidgetFrame title={group.name} {...frame}>
      <ChannelList channels={channels} playingId={playingId} />
    </WidgetFrame>
  );
}

function WhatsNextWidget({ playingId, channelName, frame }: WidgetProps & { channelName: string }) {
  const { t, i18n } = useTranslation();
  const clockFormat = useEpgClockFormat();
  const next = useNextProgram(playingId);
  return (
    <WidgetFrame title={t('widgets:whatsNext')} {...frame}>
      {next === null ? (
        <p className="widget-empty">{t('widgets:noUpcomingProgram')}</p>
      ) : (
        <div className="widget-next">
          <span className="widget-next-channel">{channelName}</span>
          <span className="widget-next-title">{next.title}</span>
          <span className="widget-next-time">{timeSpan(toTimeMs(next.start), toTimeMs(next.end), clockFormat, i18n.language)}</span>
          {next.description ? <p className="widget-next-description">{next.description}</p> : null}
        </div>
      )}
    </WidgetFrame>
  );
}

export interface WidgetBarProps {
  playingId: string | null;
  channelName: string;
}

/** The bar itself; the shell decides when it shows. */
export function WidgetBar({ playingId, channelName }: WidgetBarProps) {
  const { keys, move } = useOrderedWidgets();
  const channelInfoOverlay = useSettingsStore((s) => s.channelInfoOverlayEnabled) === true;
  const clean = useSettingsStore((s) => s.playerControlDesign) === 'clean';
  if (keys.length === 0) return null;
  const classes = ['widget-bar', channelInfoOverlay ? 'cio-enabled' : '', clean ? 'clean-design' : ''].filter(Boolean).join(' ');
  return (
    <div className={classes}>
      {keys.map((key, index) => {
        const props = { playingId, frame: { index, count: keys.length, onMove: (direction: -1 | 1) => move(key, direction) } };
        if (key === 'recent') return <RecentWidget key={key} {...props} />;
        if (key === 'favorites') return <FavoritesWidget key={key} {...props} />;
        if (key === 'whats-next') return <WhatsNextWidget key={key} channelName={channelName} {...props} />;
        const groupId = customGroupOf(key);
        return groupId === null ? null : <CustomGroupWidget key={key} groupId={groupId} {...props} />;
      })}
    </div>
  );
}
