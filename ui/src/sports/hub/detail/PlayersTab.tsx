// A game's player tables, one team at a time. The chosen side is the away
// team at first; a side without tables cannot be chosen, and when the chosen
// side has none while the other has, the other shows (a box score often
// carries only one team's players).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { GameDetails, PlayerStatsGroup, SportsEvent } from '../../data';
import { TeamLogo } from '../games/TeamLogo';
import { StatTable, Unavailable } from './DetailParts';
import { shownPlayersSide, type Side } from './detailRules';

export interface PlayersTabProps {
  event: SportsEvent;
  details: GameDetails | null;
  /** Opens a player's card. */
  onOpenAthlete?(athleteId: string): void;
}

export function PlayersTab({ event, details, onOpenAthlete }: PlayersTabProps) {
  const { t } = useTranslation();
  const [asked, setAsked] = useState<Side>('away');
  const away = details?.awayTeam.playerStats ?? [];
  const home = details?.homeTeam.playerStats ?? [];
  if (away.length === 0 && home.length === 0) return <Unavailable text={t('sports:playerStatsUnavailable')} />;
  const side = shownPlayersSide(asked, away, home);
  const groups = side === 'away' ? away : home;
  const sideButton = (which: Side, groupsOf: readonly PlayerStatsGroup[]) => {
    const team = which === 'away' ? details?.awayTeam : details?.homeTeam;
    const fallback = which === 'away' ? event.awayTeam : event.homeTeam;
    const name = team?.name || fallback.name;
    return (
      <button
        type="button"
        role="radio"
        aria-checked={side === which}
        className={side === which ? 'gd-side gd-side-active' : 'gd-side'}
        disabled={groupsOf.length === 0}
        onClick={() => setAsked(which)}
      >
        <TeamLogo logo={team?.logo ?? fallback.logo} name={name} size="sm" />
        <span>{name}</span>
      </button>
    );
  };
  return (
    <div className="gd-players">
      <div className="gd-sides" role="radiogroup" aria-label={t('sports:detail.players')}>
        {sideButton('away', away)}
        {sideButton('home', home)}
      </div>
      {groups.map((group, index) => (
        <section key={`${group.name}-${index}`} className="gd-group">
          <h4 className="gd-group-title">{group.text}</h4>
          <StatTable
            first={t('sports:player')}
            labels={group.labels}
            descriptions={group.descriptions}
            rows={group.athletes.map((athlete, row) => ({
              key: `${athlete.athleteId}-${row}`,
              head: (
                <span className="gd-player">
                  <TeamLogo logo={athlete.headshot} name={athlete.name} size="sm" />
                  {athlete.jersey ? <span className="gd-jersey">#{athlete.jersey}</span> : null}
                  <span className="gd-player-name">{athlete.name}</span>
                </span>
              ),
              cells: athlete.stats,
              onOpen: onOpenAthlete !== undefined && athlete.athleteId !== '' ? () => onOpenAthlete(athlete.athleteId) : undefined,
            }))}
          />
        </section>
      ))}
    </div>
  );
}
