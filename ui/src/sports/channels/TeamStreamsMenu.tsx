// The player bar's team streams menu: while a channel linked to a team with
// backups plays, it lists the team's channels in priority order and switches
// to another with one click. Hidden for every other channel.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import type { Channel } from '../../live';
import { MetadataBadges } from '../../probe';
import { useTeamChannelLinksStore } from '../links/linksStore';
import { channelForLink, hasTeamStreams, loadTeamStreams, type TeamStreams } from './teamStreams';
import { nameBadge } from './teamSetupRules';
import './teamChannels.css';

export interface TeamStreamsMenuProps {
  /** The playing channel. */
  channel: Pick<Channel, 'stream_id'> | null;
  /** Plays a channel as chosen, without a failover redirect. */
  onPlayChannel(channel: Channel): void;
  /** Told when the dropdown opens and closes. */
  onOpenChange?(open: boolean): void;
}

export function TeamStreamsMenu({ channel, onPlayChannel, onOpenChange }: TeamStreamsMenuProps) {
  const { t } = useTranslation();
  const links = useTeamChannelLinksStore((s) => s.links);
  const ensureLoaded = useTeamChannelLinksStore((s) => s.ensureLoaded);
  const showSource = useSettingsStore((s) => s.failoverGroupShowSource === true);
  const [teams, setTeams] = useState<TeamStreams[]>([]);
  const [chosen, setChosen] = useState(0);
  const [open, setOpenState] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const streamId = channel?.stream_id ?? null;

  const setOpen = (next: boolean) => {
    setOpenState(next);
    onOpenChange?.(next);
  };

  useEffect(() => {
    void ensureLoaded();
  }, [ensureLoaded]);

  useEffect(() => {
    let live = true;
    if (!hasTeamStreams(streamId)) {
      setTeams([]);
      return;
    }
    void loadTeamStreams(links, streamId).then((found) => {
      if (!live) return;
      setTeams(found);
      setChosen(0);
    });
    return () => {
      live = false;
    };
  }, [links, streamId]);

  useEffect(() => {
    if (!open) return;
    const close = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    };
    window.addEventListener('mousedown', close, true);
    window.addEventListener('keydown', escape, true);
    return () => {
      window.removeEventListener('mousedown', close, true);
      window.removeEventListener('keydown', escape, true);
    };
  });

  if (!hasTeamStreams(streamId) || teams.length === 0) return null;
  const team = teams[Math.min(chosen, teams.length - 1)];
  const tooltip = t('player:teamStreamsTooltip', {
    team: team.name, count: team.links.length, defaultValue: 'Team Streams: {{team}} ({{count}} available)',
  });
  const logo = (name: string, url: string | null, className: string) =>
    url !== null && url !== '' ? (
      <img className={className} src={url} alt="" />
    ) : (
      <span className={`${className} tco-initials`} style={{ background: `hsl(${nameBadge(name).hue} 45% 35%)` }}>
        {nameBadge(name).initials}
      </span>
    );

  return (
    <div className="now-playing-menu tco-root" ref={root}>
      <button
        type="button"
        className="tco-trigger"
        title={tooltip}
        aria-label={tooltip}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {team.logo !== null && team.logo !== '' ? <img className="tco-trigger-logo" src={team.logo} alt="" /> : <span aria-hidden="true">🌐</span>}
        <span className="tco-count">{team.links.length}</span>
      </button>
      {open && (
        <div className="tco-dropdown" role="menu">
          {teams.length > 1 && (
            <div className="tco-tabs" role="tablist">
              {teams.map((entry, i) => (
                <button key={entry.key} type="button" role="tab" aria-selected={entry === team} onClick={() => setChosen(i)}>
                  {entry.name} ({entry.links.length})
                </button>
              ))}
            </div>
          )}
          <div className="tco-header">
            {logo(team.name, team.logo, 'tco-logo')}
            <div className="tco-header-text">
              <strong>{team.name}</strong>
              <span className="tco-league">{team.leagueName}</span>
              <span className="tco-connected">{t('player:connectedChannelsCount', { count: team.links.length, defaultValue: '{{count}} connected channels' })}</span>
            </div>
          </div>
          {team.links.map((link) => {
            const row = team.channels.get(link.stream_id);
            const name = row?.alias || row?.name || link.channel_name;
            const playing = link.stream_id === streamId;
            return (
              <button
                key={link.id}
                type="button"
                role="menuitem"
                className={playing ? 'tco-row tco-playing' : 'tco-row'}
                disabled={playing}
                title={playing ? t('player:currentlyPlaying') : t('player:switchTo', { name })}
                onClick={() => {
                  setOpen(false);
                  void channelForLink(link, team.channels).then(onPlayChannel);
                }}
              >
                {row?.stream_icon ? <img className="tco-icon" src={row.stream_icon} alt="" /> : <span className="tco-icon" aria-hidden="true">📺</span>}
                <span className="tco-name">{name}</span>
                {showSource && <span className="tco-source">{link.source_id}</span>}
                <MetadataBadges streamId={link.stream_id} variant="detailed" location="sports" singleLine />
                <span className={link.priority === 0 ? 'tco-pill tco-primary' : 'tco-pill'}>
                  {link.priority === 0 ? t('sports:primaryChannel') : t('sports:backupChannel', { num: link.priority })}
                </span>
                {playing && <span className="tco-pulse" aria-hidden="true" />}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
