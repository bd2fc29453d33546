// Tracks a show from a guide programme: searches TVmaze for the programme's
// title (once on opening, again on Search or Enter) and tracks the chosen
// show, linked to the programme's channel.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../bridge';
import { Dialog } from '../common/Dialog';
import { localizeNativeError } from '../i18n';
import './watchlist.css';

const SHOWN_HITS = 6;

interface ShowHit {
  show: {
    id: number;
    name: string;
    image?: { medium?: string | null } | null;
    network?: { name?: string | null } | null;
    status?: string | null;
  };
}

export interface TrackShowModalProps {
  programTitle: string;
  channelName?: string | null;
  channelId?: string | null;
  onClose(): void;
}

const errorText = (error: unknown) => (typeof error === 'string' ? error : error instanceof Error ? error.message : '');

export function TrackShowModal({ programTitle, channelName, channelId, onClose }: TrackShowModalProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState(programTitle);
  const [hits, setHits] = useState<ShowHit[]>([]);
  const [searching, setSearching] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [adding, setAdding] = useState<number | null>(null);
  // Shows whose picture did not load get the placeholder instead of a broken image.
  const [unloaded, setUnloaded] = useState<ReadonlySet<number>>(new Set());
  const input = useRef<HTMLInputElement>(null);

  const search = useCallback(async (text: string) => {
    const trimmed = text.trim();
    if (trimmed === '') return;
    setSearching(true);
    setError(null);
    try {
      const answer = await invoke<ShowHit[]>('search_tvmaze', { query: trimmed });
      setHits((Array.isArray(answer) ? answer : []).slice(0, SHOWN_HITS));
    } catch (failure) {
      setError(localizeNativeError(errorText(failure)) || t('tvShows:searchFailed'));
    } finally {
      setSearching(false);
    }
  }, [t]);

  const first = useRef(programTitle);
  useEffect(() => {
    void search(first.current);
  }, [search]);

  const track = async ({ show }: ShowHit) => {
    setAdding(show.id);
    try {
      await invoke('add_tv_favorite', {
        tvmazeId: show.id,
        showName: show.name,
        showImage: show.image?.medium ?? null,
        channelName: channelName ?? null,
        channelId: channelId ?? null,
        status: show.status ?? null,
      });
      setAdding(null);
      onClose();
    } catch (failure) {
      setAdding(null);
      setError(localizeNativeError(errorText(failure)) || t('tvShows:failedToAddShort'));
    }
  };

  return (
    <Dialog
      title={t('tvShows:trackShow')}
      onClose={onClose}
      className={`tvmaze-modal${adding !== null ? ' busy' : ''}`}
      overlayClassName="dialog-backdrop tvmaze-overlay"
      closeButtonContent="✕"
      onOpenAutoFocus={(event) => {
        event.preventDefault();
        input.current?.focus();
      }}
    >
      <div className="tvmaze-search-row">
        <input
          ref={input}
          className="tvmaze-input"
          value={query}
          aria-label={t('tvShows:searchPlaceholder')}
          placeholder={t('tvShows:searchPlaceholder')}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void search(query);
          }}
        />
        <button type="button" className="tvmaze-search-btn" disabled={searching} onClick={() => void search(query)}>
          {searching ? '…' : t('tvShows:search')}
        </button>
      </div>
      {error !== null && <div className="tvmaze-error" role="alert">{error}</div>}
      <div className="tvmaze-hint">{t('tvShows:clickToTrack')}</div>
      <div className="tvmaze-results">
        {hits.length === 0 && !searching && <div className="tvmaze-empty">{t('tvShows:noResults')}</div>}
        {hits.map((hit) => (
          <button
            type="button"
            key={hit.show.id}
            className={`tvmaze-result${adding === hit.show.id ? ' adding' : ''}`}
            disabled={adding !== null}
            onClick={() => void track(hit)}
          >
            {hit.show.image?.medium && !unloaded.has(hit.show.id) ? (
              <img
                className="tvmaze-thumb"
                src={hit.show.image.medium}
                alt=""
                onError={() => setUnloaded((ids) => new Set([...ids, hit.show.id]))}
              />
            ) : (
              <span className="tvmaze-thumb-placeholder" aria-hidden="true">📺</span>
            )}
            <span className="tvmaze-result-text">
              <strong className="tvmaze-result-name">{hit.show.name}</strong>
              <span className="tvmaze-result-meta">{[hit.show.network?.name, hit.show.status].filter(Boolean).join(' · ')}</span>
            </span>
            <span className="tvmaze-add-label">{adding === hit.show.id ? '⏳' : `+ ${t('tvShows:track')}`}</span>
          </button>
        ))}
      </div>
    </Dialog>
  );
}
