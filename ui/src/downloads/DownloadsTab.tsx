// The downloads view of the DVR screen: counts, search, the poster toggle,
// clearing what ended, and one card per download. Its empty state is the DVR
// screen's own.
import i18next from 'i18next';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { EmptyState } from '../common/EmptyState';
import { readStoredText, writeStoredText } from '../common/storage';
import { matchesSearch } from '../data/searchTerms';
import { DownloadCard } from './DownloadCard';
import { useDownloadsStore, type DownloadRecord, type DownloadStatus } from './downloadsStore';
import './downloads.css';

export const SHOW_POSTERS_KEY = 'zelmo-downloads-show-posters';

type Chip = [string, readonly DownloadStatus[], (n: number) => string];

const CHIPS: Chip[] = [
  ['downloading', ['downloading'], (n) => i18next.t('dvr:chipDownloading', { n })],
  ['queued', ['queued'], (n) => i18next.t('dvr:chipQueued', { n })],
  ['paused', ['paused'], (n) => i18next.t('dvr:chipPaused', { n })],
  ['downloaded', ['completed'], (n) => i18next.t('dvr:chipDownloaded', { n })],
  ['ended', ['canceled', 'failed'], (n) => i18next.t('dvr:chipCanceledFailed', { n })],
];

const matches = (record: DownloadRecord, query: string) =>
  matchesSearch(record.title, query) || matchesSearch(record.savePath, query);


export function DownloadsTab() {
  const { t } = useTranslation();
  const downloads = useDownloadsStore((state) => state.downloads);
  const clearCompleted = useDownloadsStore((state) => state.clearCompleted);
  const [query, setQuery] = useState('');
  const [showPosters, setShowPosters] = useState(() => readStoredText(SHOW_POSTERS_KEY) !== 'false');

  const shown = downloads.filter((record) => matches(record, query));
  const clearable = downloads.some((d) => d.status !== 'downloading' && d.status !== 'queued');
  const chips = CHIPS.map(([key, statuses, text]) => ({ key, text, n: downloads.filter((d) => statuses.includes(d.status)).length }))
    .filter((chip) => chip.n > 0);

  const togglePosters = (on: boolean) => {
    setShowPosters(on);
    writeStoredText(SHOW_POSTERS_KEY, String(on));
  };

  return (
    <div className="downloads-tab">
      <div className="downloads-header">
        <div className="downloads-chips" role="status">
          {downloads.length === 0 ? (
            <span className="downloads-chip">{t('dvr:downloadCount', { count: 0 })}</span>
          ) : (
            chips.map((chip) => (
              <span key={chip.key} className={`downloads-chip downloads-chip-${chip.key}`}>
                {chip.text(chip.n)}
              </span>
            ))
          )}
        </div>
        <div className="downloads-search">
          <input
            type="search"
            className="downloads-search-input"
            aria-label={t('dvr:searchDownloads')}
            placeholder={t('dvr:searchDownloads')}
            value={query}
            onChange={(event) => setQuery(event.target.value)}
          />
          {query !== '' && (
            <button
              type="button"
              className="downloads-search-clear"
              aria-label={t('common:clearSearch')}
              title={t('common:clearSearch')}
              onClick={() => setQuery('')}
            >
              ✕
            </button>
          )}
        </div>
        <label className="downloads-toggle">
          <input type="checkbox" checked={showPosters} onChange={(event) => togglePosters(event.target.checked)} />
          {t('dvr:togglePosters')}
        </label>
        {clearable && (
          <button type="button" className="downloads-clear" onClick={clearCompleted}>
            {t('dvr:clearCompletedFailed')}
          </button>
        )}
      </div>
      {downloads.length === 0 ? (
        <EmptyState className="dvr-empty" title={t('dvr:noDownloads')} hint={t('dvr:noDownloadsHint')} />
      ) : shown.length === 0 ? (
        <EmptyState className="dvr-empty" title={t('dvr:noMatchingDownloads')} hint={t('dvr:noMatchingDownloadsHint')} />
      ) : (
        <div className="downloads-list">
          {shown.map((record) => (
            <DownloadCard key={record.id} record={record} showPoster={showPosters} />
          ))}
        </div>
      )}
    </div>
  );
}
