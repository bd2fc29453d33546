// "Confirm favorite teams": one favourite saved without a league at a time,
// its league chosen and, where the league's team list holds it, its record.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../../common/Dialog';
import { fetchLeagueTeams, getAllLeagues, type SportsTeam } from '../../data';
import { useSportsFavoritesStore, type FavoriteTeam } from '../../preferences/favoritesStore';
import { HubImage } from '../HubImage';

const normalised = (text: unknown) => (typeof text === 'string' ? text.toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim() : '');

/** The league's teams that may be the favourite: the same id, or a name that holds or is held by its name. */
export function repairCandidates(favorite: FavoriteTeam, teams: readonly SportsTeam[]): SportsTeam[] {
  const own = normalised(favorite.name) || normalised(favorite.shortName);
  return teams.filter((team) => {
    if (team.id === favorite.id) return true;
    if (own === '') return false;
    return [normalised(team.name), normalised(team.shortName)].some((name) => name !== '' && (name.includes(own) || own.includes(name)));
  });
}

/** "current of total": total is the larger of the list at opening and now. */
export function repairProgress(openedWith: number, remaining: number) {
  return { current: Math.max(1, openedWith - remaining + 1), total: Math.max(openedWith, remaining) };
}

export function FavoritesRepairModal({ favorites }: { favorites: readonly FavoriteTeam[] }) {
  const { t } = useTranslation();
  const resolve = useSportsFavoritesStore((state) => state.resolveFavorite);
  const dismiss = useSportsFavoritesStore((state) => state.dismissRepairPrompt);
  const openedWith = useRef(favorites.length);
  const favorite = favorites[0];
  const [league, setLeague] = useState('');
  const [teams, setTeams] = useState<SportsTeam[] | null>(null);

  useEffect(() => {
    setLeague('');
    setTeams(null);
  }, [favorite?.addedAt]);
  useEffect(() => {
    if (league === '') return;
    let current = true;
    setTeams(null);
    fetchLeagueTeams(league)
      .catch(() => [])
      .then((found) => current && setTeams(found));
    return () => {
      current = false;
    };
  }, [league]);

  if (favorite === undefined) return null;
  const progress = repairProgress(openedWith.current, favorites.length);
  const settle = (record: Partial<FavoriteTeam>) => {
    resolve(favorite.addedAt, { ...record, leagueId: league });
    if (favorites.length === 1) dismiss();
  };
  const candidates = teams === null ? [] : repairCandidates(favorite, teams);
  return (
    <Dialog title={t('sports:repairFavoritesTitle', { defaultValue: 'Confirm favorite teams' })} onClose={dismiss} className="fav-repair" backdrop closeButton>
      <p className="hp-muted">
        {t('sports:repairFavoritesDescription', { defaultValue: 'Some older favorites need their league confirmed so games are never mixed between sports.' })}
      </p>
      <p className="fav-repair-progress">{t('sports:repairFavoritesProgress', { ...progress, defaultValue: '{{current}} of {{total}}' })}</p>
      <div className="fav-repair-team">
        <HubImage className="fav-logo" src={typeof favorite.logo === 'string' ? favorite.logo : undefined} />
        <div>
          <strong>{favorite.name || t('sports:team')}</strong>
          <div className="hp-muted">{t('sports:repairFavoriteId', { id: favorite.id, defaultValue: 'ESPN team ID: {{id}}' })}</div>
        </div>
      </div>
      <label className="fav-repair-league">
        {t('sports:repairFavoriteLeague', { defaultValue: 'Which league is this team in?' })}
        <select className="hp-select" value={league} onChange={(event) => setLeague(event.target.value)}>
          <option value="">{t('sports:repairFavoriteChooseLeague', { defaultValue: 'Choose a league…' })}</option>
          {getAllLeagues().map((entry) => (
            <option key={entry.id} value={entry.id}>
              {entry.name}
            </option>
          ))}
        </select>
      </label>
      {league !== '' && teams === null && <p className="hp-muted">{t('sports:loading')}</p>}
      {teams !== null &&
        (candidates.length > 0 ? (
          <div className="fav-repair-candidates">
            <p>{t('sports:repairFavoriteChooseTeam', { defaultValue: 'Choose the matching team:' })}</p>
            {candidates.map((team) => (
              <button key={team.id} type="button" className="sh-button fav-repair-candidate" onClick={() => settle({ ...team })}>
                <HubImage className="fav-opponent-logo" src={team.logo} />
                {team.name} <span className="hp-muted">#{team.id}</span>
              </button>
            ))}
          </div>
        ) : (
          <p className="hp-muted">
            {t('sports:repairFavoriteNoMatch', { defaultValue: 'No exact team match was found. You can still confirm this league using the saved team identity.' })}
          </p>
        ))}
      <footer className="fav-repair-actions">
        <button type="button" className="sh-button" onClick={dismiss}>
          {t('sports:repairFavoritesSkip', { defaultValue: 'Skip for now' })}
        </button>
        {teams !== null && (
          <button
            type="button"
            className="sh-button primary"
            onClick={() => settle({ id: favorite.id, name: favorite.name, shortName: favorite.shortName, logo: favorite.logo })}
          >
            {t('sports:repairFavoriteUseLeague', { defaultValue: 'Use this league' })}
          </button>
        )}
      </footer>
    </Dialog>
  );
}
