// The season downloads of a series page: "Download Season N" and "Download
// All Seasons". The folder comes from the settings or a picker, the dialog
// asks how to lay the episodes out, and the buttons say while the episodes
// are queued; the user follows them in the downloads tab.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { addToast } from '../common/toastStore';
import type { EpisodeRow } from '../data/watchHistory';
import { SeriesDownloadDialog } from './SeriesDownloadDialog';
import { logActionFailure, queueSeasonDownloads, seasonDownloadBase, type SeasonDownloadMode } from './titleActions';
import './titleActions.css';

interface Props {
  seriesTitle: string;
  sourceId?: string;
  poster?: string;
  seasons: ReadonlyMap<number, readonly EpisodeRow[]>;
  season: number;
}

interface Asked {
  mode: SeasonDownloadMode;
  base: string;
  episodes: readonly EpisodeRow[];
}

export function SeasonDownloadButtons({ seriesTitle, sourceId, poster, seasons, season }: Props) {
  const { t } = useTranslation();
  const [asked, setAsked] = useState<Asked | null>(null);
  const [queueing, setQueueing] = useState<SeasonDownloadMode | null>(null);
  const withLinks = (list: readonly EpisodeRow[]) => list.filter((e) => typeof e.direct_url === 'string' && e.direct_url !== '');
  const seasonEpisodes = withLinks(seasons.get(season) ?? []);
  const allEpisodes = withLinks([...seasons.keys()].sort((a, b) => a - b).flatMap((n) => seasons.get(n) ?? []));
  if (seasonEpisodes.length === 0 && allEpisodes.length === 0) return null;

  const begin = async (mode: SeasonDownloadMode) => {
    const title = mode === 'single_season' ? t('vod:selectDirectorySeason', { season }) : t('vod:selectDirectoryAllSeasons');
    try {
      const base = await seasonDownloadBase(title);
      if (base !== null) setAsked({ mode, base, episodes: mode === 'single_season' ? seasonEpisodes : allEpisodes });
    } catch (error) {
      logActionFailure('Season download', error);
      addToast(t('vod:failedToStartSeasonDownload'), 'error');
    }
  };
  const queue = (organise: boolean) => {
    if (asked === null) return;
    setAsked(null);
    setQueueing(asked.mode);
    queueSeasonDownloads({ base: asked.base, seriesTitle, sourceId, poster, organise, episodes: asked.episodes })
      .catch((error: unknown) => {
        logActionFailure('Season download', error);
        addToast(t('vod:failedToStartSeasonDownload'), 'error');
      })
      .finally(() => setQueueing(null));
  };

  return (
    <div className="vod-season-downloads">
      {seasonEpisodes.length > 0 && (
        <button
          type="button"
          className="vod-detail-action vod-season-download"
          title={t('vod:downloadSeasonTitle', { season })}
          disabled={queueing !== null}
          aria-busy={queueing === 'single_season'}
          onClick={() => void begin('single_season')}
        >
          {queueing === 'single_season' ? t('vod:queueingSeason', { season }) : t('vod:downloadSeason', { num: season })}
        </button>
      )}
      {seasons.size > 1 && (
        <button
          type="button"
          className="vod-detail-action vod-season-download"
          title={t('vod:downloadAllSeasonsTitle')}
          disabled={queueing !== null}
          aria-busy={queueing === 'all_seasons'}
          onClick={() => void begin('all_seasons')}
        >
          {queueing === 'all_seasons' ? t('vod:queueingAllSeasons') : t('vod:downloadAllSeasons')}
        </button>
      )}
      {asked !== null && (
        <SeriesDownloadDialog
          mode={asked.mode}
          seriesTitle={seriesTitle}
          season={season}
          episodeCount={asked.episodes.length}
          seasonCount={seasons.size}
          basePath={asked.base}
          onConfirm={queue}
          onCancel={() => setAsked(null)}
        />
      )}
    </div>
  );
}
