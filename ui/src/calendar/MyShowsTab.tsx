// The tracked shows with their next episode (kept a day, fetched through the
// request queue), a filter, and the removal of a show; and the calendar's
// settings tab.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { errorMessage } from '../common/redact';
import { addToast } from '../common/toastStore';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { matchesSearch } from '../data/searchTerms';
import { cachedNextEpisodes, fetchNextEpisodes, removeTvFavorite, syncTrackedShows } from './calendarData';
import { seasonEpisodeLabel, type TrackedShow, type TvMazeEpisode } from './calendarRules';
import { Poster, StatusPill } from './ShowTabs';
import { useTimeOf } from './timeText';

interface MyShowsProps {
  shows: readonly TrackedShow[];
  loading: boolean;
  onRemoved(tvmazeId: number): void;
  onOpenShow(show: TrackedShow): void;
}

export function MyShowsTab({ shows, loading, onRemoved, onOpenShow }: MyShowsProps) {
  const { t, i18n } = useTranslation();
  const timeOf = useTimeOf();
  const [filter, setFilter] = useState('');
  const [next, setNext] = useState<Record<number, TvMazeEpisode[]>>({});
  const [fetching, setFetching] = useState<ReadonlySet<number>>(new Set());
  const [removal, setRemoval] = useState<TrackedShow | null>(null);
  const [removing, setRemoving] = useState(false);
  const ids = shows.map((show) => show.tvmaze_id).join(',');

  useEffect(() => {
    if (shows.length === 0) return;
    let live = true;
    const { known, stale } = cachedNextEpisodes(shows, Date.now());
    setNext((shown) => ({ ...shown, ...known }));
    if (stale.length === 0) return;
    setFetching(new Set(stale.map((show) => show.tvmaze_id)));
    void fetchNextEpisodes(stale).then((found) => {
      if (!live) return;
      setNext((shown) => ({ ...shown, ...found }));
      setFetching(new Set());
    });
    return () => {
      live = false;
    };
    // The list of ids names what to fetch; a new array of the same shows asks nothing anew.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ids]);

  const remove = async () => {
    if (removal === null) return;
    setRemoving(true);
    try {
      await removeTvFavorite(removal.tvmaze_id);
      onRemoved(removal.tvmaze_id);
      setRemoval(null);
    } catch (error) {
      addToast(t('tvShows:failedToRemove', { error: errorMessage(error) }), 'error');
    } finally {
      setRemoving(false);
    }
  };

  const query = filter.trim();
  const listed = shows.filter((show) => query === '' || matchesSearch(show.show_name, query) || matchesSearch(show.channel_name ?? '', query));
  const language = i18n.language || 'en';
  const dayText = (airdate: string) => new Intl.DateTimeFormat(language, { month: 'short', day: 'numeric', weekday: 'short' }).format(new Date(`${airdate.slice(0, 10)}T12:00:00`));

  return (
    <div className="tv-calendar-myshows">
      <h2 className="tv-calendar-heading">{t('tvShows:myShows')}</h2>
      <input type="search" className="tv-calendar-input" value={filter} placeholder={t('tvShows:searchYourShowsPlaceholder')} aria-label={t('tvShows:searchYourShowsPlaceholder')} onChange={(event) => setFilter(event.target.value)} />
      {loading && <p className="tv-calendar-note" role="status">{t('tvShows:loadingShows')}</p>}
      {!loading && listed.length === 0 && (
        <div className="tv-calendar-empty">
          <p>{query !== '' ? t('tvShows:noShowsMatch') : t('tvShows:noShowsTracked')}</p>
          <p className="tv-calendar-note">{query !== '' ? t('tvShows:tryDifferentTerm') : t('tvShows:goToSearchTab')}</p>
        </div>
      )}
      <ul className="tv-calendar-cards" aria-label={t('tvShows:myShows')}>
        {listed.map((show) => {
          const first = next[show.tvmaze_id]?.[0];
          return (
            <li key={show.tvmaze_id} data-key={show.tvmaze_id} className="tv-calendar-card clickable" onClick={() => onOpenShow(show)}>
              <Poster src={show.show_image} />
              <div className="tv-calendar-card-body">
                <StatusPill status={show.status}>{show.status ?? t('tvShows:unknown')}</StatusPill>
                <h4 className="tv-calendar-card-title">{show.show_name}</h4>
                {show.channel_name && <p className="tv-calendar-meta">{show.channel_name}</p>}
                {fetching.has(show.tvmaze_id) ? (
                  <p className="tv-calendar-note">{t('tvShows:loadingEpisodes')}</p>
                ) : first !== undefined ? (
                  <div className="tv-calendar-next">
                    <span className="tv-calendar-meta">{t('tvShows:nextEpisode')}</span>
                    <span>{first.name} · {seasonEpisodeLabel(first.season, first.number)}</span>
                    {first.airdate && <span className="tv-calendar-meta">{dayText(first.airdate)} {t('tvShows:at')} {timeOf(first.airstamp, first.airtime)}</span>}
                  </div>
                ) : (
                  <p className="tv-calendar-note">{t('tvShows:noUpcomingEpisodes')}</p>
                )}
              </div>
              <button
                type="button"
                className="tv-calendar-remove"
                title={t('tvShows:removeShow')}
                aria-label={t('tvShows:removeShow')}
                onClick={(event) => {
                  event.stopPropagation();
                  setRemoval(show);
                }}
              >
                ×
              </button>
            </li>
          );
        })}
      </ul>
      {removal !== null && (
        <Dialog title={t('tvShows:removeShowTitle')} role="alertdialog" onClose={() => !removing && setRemoval(null)} backdrop className="tv-calendar-dialog">
          <p>{t('tvShows:removeConfirm', { name: removal.show_name })}</p>
          <div className="tv-calendar-dialog-actions">
            <button type="button" className="tv-calendar-button" disabled={removing} onClick={() => setRemoval(null)}>{t('common:cancel')}</button>
            <button type="button" className="tv-calendar-button danger" disabled={removing} onClick={() => void remove()}>
              {removing ? t('tvShows:removing') : t('common:remove')}
            </button>
          </div>
        </Dialog>
      )}
    </div>
  );
}

export function TvCalendarSettingsTab() {
  const { t } = useTranslation();
  const autoSync = useSettingsStore((s) => s.tvCalendarAutoSync) !== false;
  const [syncing, setSyncing] = useState(false);
  const [status, setStatus] = useState<{ text: string; failed: boolean } | null>(null);
  const syncNow = async () => {
    setSyncing(true);
    try {
      const { synced, added } = await syncTrackedShows();
      setStatus({ text: t('settings:tvcalendar.syncedShows', { count: synced }) + (added > 0 ? t('settings:tvcalendar.addedEpisodes', { count: added }) : ''), failed: false });
    } catch (error) {
      setStatus({ text: t('settings:tvcalendar.syncFailed', { error: errorMessage(error) }), failed: true });
    } finally {
      setSyncing(false);
    }
  };
  return (
    <div className="tv-calendar-settings">
      <h2 className="tv-calendar-heading">{t('settings:tvcalendar.title')}</h2>
      <p className="tv-calendar-note">{t('settings:tvcalendar.titleSub')}</p>
      <label className="tv-calendar-setting">
        <span>
          <span className="tv-calendar-setting-title">{t('settings:tvcalendar.autoSync')}</span>
          <span className="tv-calendar-note">{t('settings:tvcalendar.autoSyncSub')}</span>
        </span>
        <input type="checkbox" role="switch" checked={autoSync} onChange={(event) => useSettingsStore.getState().setTvCalendarAutoSync(event.target.checked)} />
      </label>
      <div className="tv-calendar-setting">
        <span>
          <span className="tv-calendar-setting-title">{t('settings:tvcalendar.manualSync')}</span>
          <span className="tv-calendar-note">{t('settings:tvcalendar.manualSyncSub')}</span>
        </span>
        <button type="button" className="tv-calendar-button primary" disabled={syncing} onClick={() => void syncNow()}>
          {syncing ? t('common:syncing') : t('settings:tvcalendar.syncNow')}
        </button>
      </div>
      {status !== null && <p className={status.failed ? 'tv-calendar-status-line error' : 'tv-calendar-status-line success'} role="status">{status.text}</p>}
    </div>
  );
}
