// Links the channel being watched to a team, at the place in the team's
// channel list the user picks: sport, league and team first, then the slot.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { addToast } from '../../common/toastStore';
import type { Channel } from '../../live';
import { fetchLeagueTeams } from '../data/leagueTeams';
import type { SportsTeam } from '../data/types';
import { useTeamChannelLinksStore, useTeamLinks } from '../links/linksStore';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { filterTeams, linkableLeagues, linkableSports, nameColor, nameInitials, TEAM_SEARCH_FROM, teamSlots } from './widgetRules';

export interface LinkChannelToTeamDialogProps {
  channel: Channel;
  onClose(): void;
}

type Teams = { state: 'loading' } | { state: 'failed' } | { state: 'ready'; teams: SportsTeam[] };

function TeamBadge({ team }: { team: SportsTeam }) {
  if (team.logo) return <img className="lct-logo" src={team.logo} alt="" />;
  return (
    <span className="lct-logo lct-placeholder" style={{ background: nameColor(team.name) }} aria-hidden="true">
      {nameInitials(team.name)}
    </span>
  );
}

function SlotList({ team, leagueId, channel, label, onDone }: { team: SportsTeam; leagueId: string; channel: Channel; label: string; onDone(): void }) {
  const { t } = useTranslation();
  const links = useTeamLinks(leagueId, team.id);
  const loaded = useTeamChannelLinksStore((s) => s.loaded);
  const [saving, setSaving] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => panel.current?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' }), [team.id]);

  const link = async (position: number) => {
    if (!loaded || saving) return;
    setSaving(true);
    try {
      await useTeamChannelLinksStore.getState().linkTeamAtSlot(
        { league_id: leagueId, team_id: team.id, stream_id: channel.stream_id, channel_name: label, source_id: channel.source_id, auto: 0, confidence: 1 },
        position,
      );
      addToast(t('sports:linkedTeamToChannel', { team: team.name, channel: label }), 'success');
      onDone();
    } catch {
      addToast(t('sports:linkChannelFailed'), 'error');
      setSaving(false);
    }
  };

  return (
    <div className="lct-slots" ref={panel}>
      <div className="lct-slots-head">
        <TeamBadge team={team} />
        <strong>{team.name}</strong>
      </div>
      {!loaded ? (
        <div className="lct-note">{t('sports:loading')}</div>
      ) : (
        teamSlots(links, channel.stream_id).map((slot) => {
          const action = slot.current ? t('sports:inThisSpot') : slot.link === null ? t('sports:addBackupChannel') : t('sports:linkHere');
          return (
            <button
              key={slot.position}
              type="button"
              className={slot.current ? 'lct-slot current' : 'lct-slot'}
              disabled={slot.current || saving}
              title={slot.current ? t('sports:inThisSpot') : `${t('sports:linkHere')} — ${label}`}
              onClick={() => void link(slot.position)}
            >
              <span className={slot.position === 0 ? 'lct-badge primary' : 'lct-badge'}>
                {slot.position === 0 ? t('sports:primaryChannel') : t('sports:backupChannel', { num: slot.position })}
              </span>
              <span className="lct-slot-channel">{slot.link?.channel_name ?? ''}</span>
              <span className="lct-slot-action">{slot.current ? `● ${action}` : slot.link === null ? `+ ${action}` : action}</span>
            </button>
          );
        })
      )}
      <p className="lct-note">{t('sports:linkChannelSlotsNote')}</p>
    </div>
  );
}

export function LinkChannelToTeamDialog({ channel, onClose }: LinkChannelToTeamDialogProps) {
  const { t } = useTranslation();
  const enabled = useSportsPrefsStore((s) => s.enabledLeagues);
  const leagues = linkableLeagues(enabled);
  const sports = linkableSports(leagues);
  const [sport, setSport] = useState<string | null>(null);
  const [league, setLeague] = useState<string | null>(null);
  const [team, setTeam] = useState<SportsTeam | null>(null);
  const [teams, setTeams] = useState<Teams>({ state: 'loading' });
  const [query, setQuery] = useState('');
  const [attempt, setAttempt] = useState(0);
  const label = channel.alias || channel.name;

  // Another channel started: every choice was about the one before.
  useEffect(() => {
    setSport(null);
    setLeague(null);
    setTeam(null);
  }, [channel.stream_id]);

  const chosenSport = sport ?? (sports.length === 1 ? sports[0].id : null);
  const sportLeagues = chosenSport === null ? [] : leagues.filter((entry) => entry.category === chosenSport);
  const chosenLeague = league ?? (sportLeagues.length === 1 ? sportLeagues[0].id : null);
  const leagueName = sportLeagues.find((entry) => entry.id === chosenLeague)?.name ?? '';

  useEffect(() => {
    if (chosenLeague === null) return;
    let live = true;
    setTeams({ state: 'loading' });
    setQuery('');
    fetchLeagueTeams(chosenLeague).then(
      (found) => live && setTeams(found.length === 0 ? { state: 'failed' } : { state: 'ready', teams: found }),
      () => live && setTeams({ state: 'failed' }),
    );
    return () => {
      live = false;
    };
  }, [chosenLeague, attempt]);

  const pill = (active: boolean) => (active ? 'lct-pill active' : 'lct-pill');
  return (
    <Dialog title={t('sports:linkCurrentChannelToTeam')} onClose={onClose} className="link-channel-dialog" backdrop closeButtonContent="✕">
      <p className="lct-desc">{t('sports:linkChannelToTeamDesc', { channel: label })}</p>
      <span className="lct-chip">📺 {label}</span>
      {sports.length > 1 && (
        <section className="lct-step">
          <h3>{t('sports:sport')}</h3>
          <div className="lct-pills">
            {sports.map((entry) => (
              <button key={entry.id} type="button" className={pill(entry.id === chosenSport)} onClick={() => (setSport(entry.id), setLeague(null), setTeam(null))}>
                {entry.name}
              </button>
            ))}
          </div>
        </section>
      )}
      {sportLeagues.length > 0 && (
        <section className="lct-step">
          <h3>{t('sports:selectLeague')}</h3>
          <div className="lct-pills">
            {sportLeagues.map((entry) => (
              <button key={entry.id} type="button" className={pill(entry.id === chosenLeague)} onClick={() => (setLeague(entry.id), setTeam(null))}>
                {entry.name}
              </button>
            ))}
          </div>
        </section>
      )}
      {chosenLeague !== null && (
        <section className="lct-step">
          <h3>{t('sports:team')}</h3>
          {teams.state === 'loading' && <div className="lct-note">{t('sports:loadingTeamsFor', { league: leagueName })}</div>}
          {teams.state === 'failed' && (
            <div className="lct-note">
              {t('sports:noTeamsFound')}{' '}
              <button type="button" className="lct-retry" onClick={() => setAttempt((n) => n + 1)}>
                {t('sports:retry')}
              </button>
            </div>
          )}
          {teams.state === 'ready' && (
            <>
              {teams.teams.length > TEAM_SEARCH_FROM && (
                <input className="lct-search" type="search" value={query} placeholder={t('sports:searchTeams')} aria-label={t('sports:searchTeams')} onChange={(e) => setQuery(e.target.value)} />
              )}
              <div className="lct-teams">
                {filterTeams(teams.teams, query).map((entry) => (
                  <button key={entry.id} type="button" className={entry.id === team?.id ? 'lct-team active' : 'lct-team'} onClick={() => setTeam(entry)}>
                    <TeamBadge team={entry} />
                    <span>{entry.shortName || entry.name}</span>
                    {entry.id === team?.id && <span aria-hidden="true">✓</span>}
                  </button>
                ))}
              </div>
            </>
          )}
        </section>
      )}
      {team !== null && chosenLeague !== null && <SlotList team={team} leagueId={chosenLeague} channel={channel} label={label} onDone={onClose} />}
    </Dialog>
  );
}
