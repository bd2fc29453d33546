// The quality badge beside a channel: its picture class, frame rate and sound
// on one row, and on request its video and audio bitrates on a second. Which
// parts show follows the badge settings of the place it stands in, unless the
// caller says otherwise.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useShallow } from 'zustand/react/shallow';
import { dbEvents } from '../data/events';
import { useSettingsStore, type SettingsState } from '../common/settings/useSettingsStore';
import { getChannelMetadata, type ChannelMetadataRow } from './channelMetadata';
import { formatKbps, normalizeAudioLabel, normalizeQualityLabel } from './qualityLabels';
import './metadataBadges.css';

export type BadgeLocation = 'epg' | 'overlay' | 'search' | 'failover' | 'sports';

export interface MetadataBadgesProps {
  streamId: string;
  variant?: 'compact' | 'detailed';
  location?: BadgeLocation;
  singleLine?: boolean;
  showResolution?: boolean;
  showFps?: boolean;
  showSound?: boolean;
  showBitrate?: boolean;
  showVideoBitrate?: boolean;
  showAudioBitrate?: boolean;
}

const VIDEO_SETTING = {
  epg: 'epgMetadataBadgeBitrate',
  overlay: 'epgMetadataBadgeBitrateOverlay',
  search: 'epgMetadataBadgeBitrateSearch',
  failover: 'epgMetadataBadgeBitrateFailover',
  sports: 'epgMetadataBadgeBitrateSports',
} as const satisfies Record<BadgeLocation, keyof SettingsState>;

const AUDIO_SETTING = {
  epg: 'epgMetadataBadgeAudioBitrate',
  overlay: 'epgMetadataBadgeAudioBitrateOverlay',
  search: 'epgMetadataBadgeAudioBitrateSearch',
  failover: 'epgMetadataBadgeAudioBitrateFailover',
  sports: 'epgMetadataBadgeAudioBitrateSports',
} as const satisfies Record<BadgeLocation, keyof SettingsState>;

/** The channel's row, read again whenever the table is announced. */
function useChannelMetadata(streamId: string): ChannelMetadataRow | null {
  const [row, setRow] = useState<ChannelMetadataRow | null>(null);
  useEffect(() => {
    let live = true;
    const take = (found: ChannelMetadataRow | null) => {
      if (live) setRow(found);
    };
    void getChannelMetadata(streamId).then(take);
    const stop = dbEvents.subscribe('channelMetadata', () => void getChannelMetadata(streamId, true).then(take));
    return () => {
      live = false;
      stop();
    };
  }, [streamId]);
  return row;
}

interface BadgeText {
  quality?: string;
  fps?: string;
  sound?: string;
  video?: { text: string; kbps: number };
  audio?: { text: string; kbps: number };
}

export function MetadataBadges(props: MetadataBadgesProps) {
  const { streamId, variant = 'compact', location = 'epg' } = props;
  const { t } = useTranslation('probe');
  const row = useChannelMetadata(streamId);
  const settings = useSettingsStore(
    useShallow((s) => ({
      quality: s.epgMetadataBadgeResolution !== false,
      fps: s.epgMetadataBadgeFps !== false,
      fpsSuffix: s.epgMetadataBadgeFpsSuffix !== false,
      fhd: s.epgMetadataBadgeFhdLabels === true,
      sound: s.epgMetadataBadgeSound !== false,
      video: s[VIDEO_SETTING[location] ?? VIDEO_SETTING.epg] === true,
      audio: s[AUDIO_SETTING[location] ?? AUDIO_SETTING.epg] === true,
    })),
  );
  if (row === null) return null;

  const showQuality = props.showResolution ?? settings.quality;
  const showFps = props.showFps ?? settings.fps;
  const showSound = props.showSound ?? settings.sound;
  const showVideo = props.showVideoBitrate ?? props.showBitrate ?? settings.video;
  const showAudio = props.showAudioBitrate ?? props.showBitrate ?? settings.audio;
  const singleLine = props.singleLine ?? location === 'sports';

  const text: BadgeText = {};
  if (row.quality_label) {
    const quality = normalizeQualityLabel(row.quality_label);
    text.quality = settings.fhd && quality === '1080p' ? 'FHD' : settings.fhd && quality === '720p' ? 'HD' : quality;
  }
  if (typeof row.fps === 'number' && row.fps > 0) {
    const fps = String(Math.round(row.fps));
    text.fps = settings.fpsSuffix ? t('badgeFps', { value: fps }) : fps;
  }
  if (row.audio_channels) text.sound = normalizeAudioLabel(row.audio_channels);
  const videoKbps = formatKbps(row.video_bitrate_kbps) !== undefined ? row.video_bitrate_kbps : row.bitrate_kbps;
  const videoText = formatKbps(videoKbps);
  if (videoText !== undefined && videoKbps) text.video = { text: t('badgeVideoBitrate', { value: videoText }), kbps: videoKbps };
  const audioText = formatKbps(row.audio_bitrate_kbps);
  if (audioText !== undefined && row.audio_bitrate_kbps) {
    text.audio = { text: t('badgeAudioBitrate', { value: audioText }), kbps: row.audio_bitrate_kbps };
  }

  const quality = showQuality ? text.quality : undefined;
  const primary = [
    quality !== undefined && <span key="quality" className="metadata-badge-quality">{quality}</span>,
    showFps && text.fps !== undefined && <span key="fps" className="metadata-badge-fps">{text.fps}</span>,
    showSound && text.sound !== undefined && <span key="sound" className="metadata-badge-sound">{text.sound}</span>,
  ].filter(Boolean);
  const rates = [
    showVideo && text.video !== undefined && ['video', text.video] as const,
    showAudio && text.audio !== undefined && ['audio', text.audio] as const,
  ].filter((rate) => rate !== false);
  const secondary = rates.flatMap(([kind, rate], i) => [
    ...(i > 0 ? [<span key={`sep-${kind}`} className="metadata-badge-separator">·</span>] : []),
    <span key={kind} className={`metadata-badge-${kind}-bitrate`} title={t('kbpsValue', { count: Math.round(rate.kbps) })}>
      {rate.text}
    </span>,
  ]);
  if (primary.length === 0 && secondary.length === 0) return null;

  if (variant === 'compact') {
    if (quality === undefined) return null;
    return <span className="metadata-badge compact">{quality}</span>;
  }
  const both = primary.length > 0 && secondary.length > 0;
  if (singleLine) {
    return (
      <span className="metadata-badge detailed">
        <span className="metadata-badge-row">
          {primary}
          {both && <span className="metadata-badge-separator">·</span>}
          {secondary}
        </span>
      </span>
    );
  }
  return (
    <span className={`metadata-badge detailed${both ? ' two-line' : ''}`}>
      {primary.length > 0 && <span className="metadata-badge-row">{primary}</span>}
      {secondary.length > 0 && <span className="metadata-badge-row secondary">{secondary}</span>}
    </span>
  );
}
