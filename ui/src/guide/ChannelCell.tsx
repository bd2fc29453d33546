// The channel cell every guide row starts with: the favourite star, the logo
// in its tile, the display name with the catch-up mark, and optionally the
// playlist-name line.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { type ChannelRow, displayName, FavoriteButton } from '../live';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { ChannelLogo } from '../epg';
import { type BadgeLocation, MetadataBadges } from '../probe';
import { hasCatchup } from './liveRules';

/** Only true or the number 1 count as favourite. */
export const isFavoriteChannel = (channel: ChannelRow) => channel.is_favorite === true || (channel.is_favorite as unknown) === 1;

export function isAdultChannel(channel: ChannelRow): boolean {
  const value = channel.is_adult;
  return value === true || value === 1 || value === '1';
}

/** The playlist-name line: the category display, else the source's name, else its id. */
export function playlistLine(channel: ChannelRow, sourceNames: ReadonlyMap<string, string>): string {
  const own = channel.source_category_display ?? channel.source_name;
  if (typeof own === 'string' && own !== '') return own;
  const id = channel.source_id ?? '';
  return sourceNames.get(id) ?? id;
}

export function ChannelLogoOf({ channel, lazy = true }: { channel: ChannelRow; lazy?: boolean }) {
  const shapes = useSettingsStore((s) => s.sourceLogoDisplayOverrides) as Record<string, string> | undefined;
  const backgrounds = useSettingsStore((s) => s.sourceLogoBackgroundOverrides) as Record<string, string> | undefined;
  const globalShape = useSettingsStore((s) => s.epgLogoDisplay);
  const source = channel.source_id ?? '';
  return (
    <ChannelLogo
      src={channel.stream_icon ?? ''}
      name={displayName(channel)}
      background={channel.logo_background ?? null}
      defaultBackground={backgrounds?.[source] ?? null}
      padding={channel.logo_padding ?? null}
      shape={shapes?.[source] ?? (typeof globalShape === 'string' ? globalShape : null)}
      lazy={lazy}
    />
  );
}

export interface ChannelCellBodyProps {
  channel: ChannelRow;
  showPlaylistName?: boolean;
  sourceNames?: ReadonlyMap<string, string>;
  /** Shown after the name, before the playlist line (badges, recording mark). */
  children?: ReactNode;
  /** Whose badge settings the channel's quality badge follows. */
  badgeLocation?: BadgeLocation;
}

type Translate = ReturnType<typeof useTranslation>['t'];

/** Star, logo, name, catch-up mark and the optional second line. */
export function ChannelCellBody(props: ChannelCellBodyProps) {
  const { t } = useTranslation();
  return <ChannelCellContent {...props} t={t} />;
}

/**
 * The cell's body with the translation given by the list around it: the guide's lanes come and go on every scroll
 * step, and a translation hook of their own would be set up again for each.
 */
export function ChannelCellContent(
  { channel, showPlaylistName = false, sourceNames, children, badgeLocation = 'epg', t }: ChannelCellBodyProps & { t: Translate },
) {
  const name = displayName(channel);
  const words = Array.isArray(channel.applied_filter_words) ? channel.applied_filter_words : [];
  const title = words.length > 0 ? `${name}\n${t('settings:channelManager.filterWords')}: ${words.join(', ')}` : name;
  return (
    <>
      {/* Enter and Space on the star toggle it without playing the channel. */}
      <span
        className={`guide-favorite-star${isFavoriteChannel(channel) ? ' is-favorite' : ''}`}
        onKeyDown={(event) => {
          if (event.key === 'Enter' || event.key === ' ') event.stopPropagation();
        }}
      >
        <FavoriteButton streamId={channel.stream_id} isFavorite={isFavoriteChannel(channel)} />
      </span>
      {/* Rows are drawn only near the screen, so the picture loads at once rather than when the browser sees it. */}
      <ChannelLogoOf channel={channel} lazy={false} />
      <span className="guide-channel-text">
        <span className="guide-channel-title" title={title}>
          <span className="guide-channel-name">{name}</span>
          {hasCatchup(channel) && <span className="guide-channel-catchup" aria-hidden="true"> ↺</span>}
          {isAdultChannel(channel) && (
            <span className="guide-adult-badge" title={t('live:adultChannel')}>18+</span>
          )}
        </span>
        {showPlaylistName && <span className="guide-channel-playlist">{playlistLine(channel, sourceNames ?? new Map())}</span>}
        <MetadataBadges streamId={channel.stream_id} variant="detailed" location={badgeLocation} />
        {children}
      </span>
    </>
  );
}
