// The dialog that corrects a movie's or series' title, year, poster, plot
// and metadata id by hand, optionally from a search of the metadata service.
// Everything typed or found is data: shown as text, a poster only as an
// http(s) address.
import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import type { VodItem } from './browse';
import { editFormOf, fieldsOfForm, formOfResult, type MetadataEditForm } from './metadataEditForm';
import { overrideIdOf, overrideKey, useVodMetadataOverrideStore, type OverrideMediaType } from './metadataOverrides';
import { getTmdbClient, tmdbImageUrl, type TmdbSearchResult } from './metadataService';
import './metadataEdit.css';

export interface VodMetadataEditDialogProps {
  isOpen: boolean;
  onClose(): void;
  /** The provider's row, without the user's correction laid over it. */
  item: VodItem;
  type: OverrideMediaType;
}

const CLOSE_AFTER_SAVE_MS = 900;

type Search = { state: 'idle' | 'searching' | 'failed' } | { state: 'done'; results: (TmdbSearchResult & { overview?: string })[] };

/** The detail pages' "Edit Metadata" action with its dialog. */
export function EditMetadataButton({ item, type }: { item: VodItem; type: OverrideMediaType }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="vod-detail-action" onClick={() => setOpen(true)}>
        ✎ {t('vod:editMetadata')}
      </button>
      <VodMetadataEditDialog isOpen={open} onClose={() => setOpen(false)} item={item} type={type} />
    </>
  );
}

export function VodMetadataEditDialog({ isOpen, onClose, item, type }: VodMetadataEditDialogProps) {
  if (!isOpen) return null;
  return <EditDialog onClose={onClose} item={item} type={type} />;
}

function EditDialog({ onClose, item, type }: Omit<VodMetadataEditDialogProps, 'isOpen'>) {
  const { t } = useTranslation();
  const ids = useId();
  const mediaId = overrideIdOf(item, type);
  const override = useVodMetadataOverrideStore((s) => (mediaId === undefined ? undefined : s.overrides[overrideKey(mediaId, type)]));
  const tmdbKey = useSettingsStore((s) => (typeof s.tmdbApiKey === 'string' ? s.tmdbApiKey.trim() : ''));
  const [form, setForm] = useState<MetadataEditForm>(() => editFormOf(item, type, override));
  const [query, setQuery] = useState('');
  const [search, setSearch] = useState<Search>({ state: 'idle' });
  const [saved, setSaved] = useState(false);
  const [failed, setFailed] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
  }, []);

  const edit = (patch: Partial<MetadataEditForm>) => setForm((current) => ({ ...current, ...patch }));

  const runSearch = async () => {
    const words = query.trim();
    if (words === '' || tmdbKey === '') return;
    setSearch({ state: 'searching' });
    try {
      const results = await getTmdbClient(tmdbKey).search(type === 'movie' ? 'movie' : 'tv', words);
      setSearch({ state: 'done', results });
    } catch {
      setSearch({ state: 'failed' });
    }
  };

  const use = (result: TmdbSearchResult & { overview?: string }) => {
    setForm((current) => formOfResult(result, current));
    setQuery(String(result.title || result.name || ''));
  };

  const save = async () => {
    if (mediaId === undefined) return;
    setFailed(false);
    try {
      await useVodMetadataOverrideStore.getState().setOverride(mediaId, type, fieldsOfForm(form, editFormOf(item, type, undefined)));
    } catch {
      setFailed(true);
      return;
    }
    setSaved(true);
    closeTimer.current = setTimeout(onClose, CLOSE_AFTER_SAVE_MS);
  };

  const reset = async () => {
    if (mediaId === undefined) return;
    try {
      await useVodMetadataOverrideStore.getState().clearOverride(mediaId, type);
      onClose();
    } catch {
      setFailed(true);
    }
  };

  const field = (name: keyof MetadataEditForm, label: string, input: 'text' | 'area' = 'text') => (
    <label className="vod-meta-edit-field" htmlFor={`${ids}-${name}`}>
      <span>{label}</span>
      {input === 'area' ? (
        <textarea id={`${ids}-${name}`} className="modal-input" rows={4} value={form[name]} onChange={(e) => edit({ [name]: e.target.value })} />
      ) : (
        <input
          id={`${ids}-${name}`}
          className="modal-input"
          type="text"
          inputMode={name === 'tmdbId' || name === 'year' ? 'numeric' : undefined}
          value={form[name]}
          // The id is digits only.
          onChange={(e) => edit({ [name]: name === 'tmdbId' ? e.target.value.replace(/\D/g, '') : e.target.value })}
        />
      )}
    </label>
  );

  return (
    <Dialog
      title={t('vod:editMetadataTitle')}
      onClose={onClose}
      backdrop
      className="modal-container vod-meta-edit"
      overlayClassName="modal-overlay"
      headerClassName="modal-header"
      titleClassName="modal-title"
      closeButtonClassName="modal-close-btn"
    >
      <div className="vod-meta-edit-body">
        {tmdbKey === '' ? (
          <p className="vod-meta-edit-hint">{t('vod:editMetadataNoTmdbKey')}</p>
        ) : (
          <div className="vod-meta-edit-search">
            <div className="vod-meta-edit-search-row">
              <input
                className="modal-input"
                type="search"
                aria-label={t('vod:editMetadataTmdbSearchPlaceholder')}
                placeholder={t('vod:editMetadataTmdbSearchPlaceholder')}
                value={query}
                onChange={(e) => setQuery(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key !== 'Enter') return;
                  e.preventDefault();
                  void runSearch();
                }}
              />
              <button type="button" className="modal-btn" onClick={() => void runSearch()} disabled={search.state === 'searching' || query.trim() === ''}>
                {t('vod:editMetadataTmdbSearchBtn')}
              </button>
            </div>
            {search.state === 'searching' && <p className="vod-meta-edit-hint" role="status">{t('vod:editMetadataSearching')}</p>}
            {search.state === 'failed' && <p className="vod-meta-edit-error" role="alert">{t('vod:editMetadataSearchError')}</p>}
            {search.state === 'done' && search.results.length === 0 && <p className="vod-meta-edit-hint" role="status">{t('vod:editMetadataNoResults')}</p>}
            {search.state === 'done' && search.results.length > 0 && (
              <ul className="vod-meta-edit-results" aria-label={t('vod:editMetadataResults')}>
                {search.results.map((result) => {
                  const thumb = tmdbImageUrl(result.poster_path, 'w92');
                  const name = String(result.title || result.name || '');
                  const year = String(result.release_date || result.first_air_date || '').slice(0, 4);
                  return (
                    <li key={result.id} className="vod-meta-edit-result">
                      {thumb ? <img src={thumb} alt="" /> : <span className="vod-meta-edit-thumb" aria-hidden="true" />}
                      <span className="vod-meta-edit-result-name">
                        {name}
                        {year !== '' && <small>{year}</small>}
                      </span>
                      <button type="button" className="modal-btn" aria-label={`${t('vod:editMetadataUseResult')}: ${name}`} onClick={() => use(result)}>
                        {t('vod:editMetadataUseResult')}
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
        )}
        <div className="vod-meta-edit-grid">
          {field('title', t('vod:editMetadataFieldTitle'))}
          {field('year', t('vod:editMetadataFieldYear'))}
          {field('poster', t('vod:editMetadataFieldPoster'))}
          {field('tmdbId', t('vod:editMetadataTmdbId'))}
        </div>
        {field('plot', t('vod:editMetadataFieldPlot'), 'area')}
        {failed && <p className="vod-meta-edit-error" role="alert">{t('vod:editMetadataSaveFailed')}</p>}
      </div>
      <footer className="modal-footer vod-meta-edit-footer">
        {override !== undefined && (
          <button type="button" className="modal-btn vod-meta-edit-reset" onClick={() => void reset()}>
            {t('vod:editMetadataReset')}
          </button>
        )}
        <button type="button" className="modal-btn" onClick={onClose}>
          {t('vod:editMetadataCancel')}
        </button>
        <button type="button" className="modal-btn modal-btn-primary" onClick={() => void save()} disabled={saved || mediaId === undefined}>
          {saved ? t('vod:editMetadataSaved') : t('vod:editMetadataSave')}
        </button>
      </footer>
    </Dialog>
  );
}
