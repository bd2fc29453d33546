// The month of the tracked shows' episodes: a grid from Sunday, at most three
// episodes a day, the sync that refreshes the shows and fills the watchlist,
// and an episode's details.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { addToast } from '../common/toastStore';
import { errorMessage } from '../common/redact';
import { getCalendarEpisodes, getEpisodeDetails, syncTrackedShows } from './calendarData';
import {
  cellEntries, episodeKey, episodesByDay, localDate, monthGrid, monthKey, plainText, seasonEpisodeLabel, shiftMonth,
  type CalendarEpisode, type TvMazeEpisode,
} from './calendarRules';
import { useTimeOf } from './timeText';

export function CalendarTab({ playChannelByName }: { playChannelByName(name: string): void }) {
  const { t, i18n } = useTranslation();
  const timeOf = useTimeOf();
  const [month, setMonth] = useState(() => shiftMonth(new Date(), 0));
  const [episodes, setEpisodes] = useState<CalendarEpisode[]>([]);
  const [loading, setLoading] = useState(false);
  const [syncing, setSyncing] = useState(false);
  const [syncAdded, setSyncAdded] = useState<number | null>(null);
  const [opened, setOpened] = useState<CalendarEpisode | null>(null);
  const key = monthKey(month);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      setEpisodes((await getCalendarEpisodes(key)) ?? []);
    } catch (error) {
      console.warn('[TV Calendar] episodes of', key, errorMessage(error));
    } finally {
      setLoading(false);
    }
  }, [key]);
  useEffect(() => {
    void load();
  }, [load]);

  const sync = async () => {
    setSyncing(true);
    try {
      const { added } = await syncTrackedShows();
      if (added > 0) setSyncAdded(added);
      await load();
    } catch (error) {
      addToast(t('tvShows:syncFailed', { error: errorMessage(error) }), 'error');
    } finally {
      setSyncing(false);
    }
  };

  const today = localDate(new Date());
  const days = episodesByDay(episodes);
  const language = i18n.language || 'en';
  const label = new Intl.DateTimeFormat(language, { month: 'long', year: 'numeric' }).format(month);

  return (
    <div className="tv-calendar-month">
      <div className="tv-calendar-month-bar">
        <h2 className="tv-calendar-heading">{t('tvShows:title')}</h2>
        <button type="button" className="tv-calendar-button" onClick={() => setMonth((m) => shiftMonth(m, -1))}>
          <span aria-hidden="true">← </span>{t('tvShows:prev')}
        </button>
        <span className="tv-calendar-month-label" aria-live="polite">{label}</span>
        <button type="button" className="tv-calendar-button" onClick={() => setMonth((m) => shiftMonth(m, 1))}>
          {t('tvShows:next')}<span aria-hidden="true"> →</span>
        </button>
        <button type="button" className="tv-calendar-button primary" disabled={syncing} onClick={() => void sync()}>
          <span aria-hidden="true">↻ </span>{syncing ? t('tvShows:syncing') : t('tvShows:sync')}
        </button>
      </div>
      {loading && <p className="tv-calendar-note" role="status">{t('tvShows:loadingEpisodes')}</p>}
      <div className="tv-calendar-grid" role="grid" aria-label={label}>
        {[t('tvShows:weekdaySun'), t('tvShows:weekdayMon'), t('tvShows:weekdayTue'), t('tvShows:weekdayWed'), t('tvShows:weekdayThu'), t('tvShows:weekdayFri'), t('tvShows:weekdaySat')].map((day, index) => (
          <div key={index} className="tv-calendar-weekday" role="columnheader">{day}</div>
        ))}
        {monthGrid(month.getFullYear(), month.getMonth(), today).map((cell) => {
          const { shown, more } = cellEntries(cell.otherMonth ? [] : days.get(cell.date) ?? []);
          return (
            <div key={cell.date} role="gridcell" data-date={cell.date} className={['tv-calendar-cell', cell.otherMonth ? 'other-month' : '', cell.today ? 'today' : ''].filter(Boolean).join(' ')}>
              <span className="tv-calendar-day">{cell.day}</span>
              {shown.map((episode) => {
                const channel = episode.channel_name ? ` ${t('tvShows:onChannel', { channel: episode.channel_name })}` : '';
                return (
                  <button
                    type="button"
                    key={episodeKey(episode)}
                    data-key={episodeKey(episode)}
                    className="tv-calendar-episode"
                    title={`${episode.show_name ?? ''} ${seasonEpisodeLabel(episode.season, episode.episode, '?')}${channel} - ${t('tvShows:clickForDetails')}`}
                    onClick={() => episode.tvmaze_episode_id != null && setOpened(episode)}
                  >
                    <span className="tv-calendar-episode-time">{timeOf(episode.airstamp, episode.airtime) || t('tvShows:tba')}</span>
                    <span className="tv-calendar-episode-show">{episode.show_name}</span>
                  </button>
                );
              })}
              {more > 0 && <span className="tv-calendar-more">{t('tvShows:moreCount', { count: more })}</span>}
            </div>
          );
        })}
      </div>
      {syncAdded !== null && (
        <Dialog title={t('tvShows:syncComplete')} onClose={() => setSyncAdded(null)} backdrop className="tv-calendar-dialog">
          <p>{t('tvShows:addedToWatchlist', { count: syncAdded })}</p>
          <button type="button" className="tv-calendar-button primary" onClick={() => setSyncAdded(null)}>{t('common:ok')}</button>
        </Dialog>
      )}
      {opened !== null && <EpisodeDetails entry={opened} onClose={() => setOpened(null)} playChannelByName={playChannelByName} />}
    </div>
  );
}

function EpisodeDetails({ entry, onClose, playChannelByName }: { entry: CalendarEpisode; onClose(): void; playChannelByName(name: string): void }) {
  const { t, i18n } = useTranslation();
  const [details, setDetails] = useState<(TvMazeEpisode & { _embedded?: { show?: { name?: string } } }) | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    getEpisodeDetails(Number(entry.tvmaze_episode_id)).then(
      (answer) => live && setDetails(answer ?? null),
      () => live && setDetails(null),
    );
    return () => {
      live = false;
    };
  }, [entry.tvmaze_episode_id]);
  const airdate = details?.airdate ? new Date(`${details.airdate.slice(0, 10)}T12:00:00`) : null;
  return (
    <Dialog title={details?.name ?? entry.show_name ?? t('tvShows:unknownShow')} onClose={onClose} backdrop className="tv-calendar-dialog tv-calendar-episode-details">
      {details === undefined && <p role="status">{t('tvShows:loadingEpisodeDetails')}</p>}
      {details === null && <p role="alert">{t('tvShows:failedLoadEpisodeDetails')}</p>}
      {details && (
        <>
          {details.image?.original && <img className="tv-calendar-episode-image" src={details.image.original} alt="" />}
          {details.season != null && details.number != null && <p className="tv-calendar-meta">{seasonEpisodeLabel(details.season, details.number)}</p>}
          {airdate !== null && !Number.isNaN(airdate.getTime()) && (
            <p className="tv-calendar-meta">{new Intl.DateTimeFormat(i18n.language || 'en', { weekday: 'long', year: 'numeric', month: 'long', day: 'numeric' }).format(airdate)}</p>
          )}
          <p className="tv-calendar-meta">{[details.airtime, details.runtime ? t('vod:durationMin', { minutes: details.runtime }) : ''].filter(Boolean).join(' · ')}</p>
          <p className="tv-calendar-summary">{plainText(details.summary)}</p>
          {details._embedded?.show?.name && <p className="tv-calendar-meta">{t('tvShows:from')}: {details._embedded.show.name}</p>}
          {entry.channel_name && (
            <button
              type="button"
              className="tv-calendar-button primary"
              onClick={() => {
                playChannelByName(entry.channel_name as string);
                onClose();
              }}
            >
              {t('tvShows:watchOnChannel', { channel: entry.channel_name })}
            </button>
          )}
        </>
      )}
    </Dialog>
  );
}
