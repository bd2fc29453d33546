// The subtitle dialog of on-demand titles and recordings: the loaded tracks by
// language, the subtitles the addons offer, a search of SubSource or
// OpenSubtitles down to a loaded file, a local file, and the style controls.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { addonEntryLabel, addonEntryTitle, addonOpeningLine, addonQueueLabel, trackLabel, trackLanguage, type AddonQueueState, type AddonSubtitleListEntry } from './subtitleRules';
import { entryBaseName, episodeCode, log, PROVIDER_NAMES, resultMeta, sizeText } from './subtitleActions';
import { useSubtitleSearch, type SubtitleItem } from './useSubtitleSearch';
import { SubtitleSettingsColumn } from './SubtitleSettingsColumn';
import { SubtitleDiagnosticsModal } from './SubtitleDiagnosticsModal';
import { languageLabel } from './languageLabels';
import './subtitleSearch.css';

export interface SubtitleSearchModalProps extends SubtitleItem {
  isOpen: boolean;
  onClose(): void;
  addonSubtitleTracks?: readonly AddonSubtitleListEntry[];
  addonSubtitleQueue?: Readonly<Record<string, AddonQueueState>>;
  addonSubtitleLoaded?: Readonly<Record<string, boolean>>;
  addonSubtitleLoading?: string | null;
  onAddonSubtitleSelect?(entry: AddonSubtitleListEntry): Promise<void> | void;
}

const pad = (n: number) => String(n).padStart(2, '0');

export function SubtitleSearchModal(props: SubtitleSearchModalProps) {
  const { isOpen, onClose, addonSubtitleTracks = [], addonSubtitleQueue = {}, addonSubtitleLoaded = {}, addonSubtitleLoading = null } = props;
  const { t } = useTranslation();
  const search = useSubtitleSearch(isOpen, props);
  const [diagnostics, setDiagnostics] = useState(false);
  // What the addons offer against what is loaded, once per opening, for the activity log.
  const told = useRef(false);
  useEffect(() => {
    if (!isOpen) told.current = false;
    if (!isOpen || told.current || search.tracks === null || addonSubtitleTracks.length === 0) return;
    told.current = true;
    log('ui', addonOpeningLine(addonSubtitleTracks, search.tracks.map(trackLanguage)));
  }, [isOpen, search.tracks, addonSubtitleTracks]);
  if (!isOpen) return null;
  const tracks = search.tracks ?? [];
  const languages = [...new Set([...tracks.map(trackLanguage), ...addonSubtitleTracks.map((entry) => entry.langCode)].filter((code) => code !== ''))]
    .map((code) => ({ code, label: languageLabel(code) }))
    .sort((a, b) => a.label.localeCompare(b.label));
  const selectedTrack = tracks.find((track) => track.id === search.selected);
  const selectedLanguage = selectedTrack !== undefined ? trackLanguage(selectedTrack) : 'off';
  const all = search.language === 'off';
  const shownTracks = tracks.filter((track) => all || track.external === true || trackLanguage(track) === search.language);
  const addonEntries = addonSubtitleTracks.filter((entry) => all || entry.langCode === search.language);
  const capped = addonEntries.length > 0 && addonEntries[0].totalInLanguage > addonEntries.filter((e) => e.langCode === addonEntries[0].langCode).length;
  const anyQueued = addonEntries.some((entry) => addonSubtitleQueue[entry.trackKey]?.queued === true);
  const filtered = search.results.filter((row) => search.episode === null || row.episode === search.episode);
  const episodes = [...new Set(search.results.map((row) => row.episode).filter((n): n is number => n !== null))].sort((a, b) => a - b);

  const languageButton = (code: string, label: string) => (
    <li key={code}>
      <button type="button" className={search.language === code ? 'subtitle-search-row active' : 'subtitle-search-row'} aria-pressed={search.language === code} onClick={() => search.chooseLanguage(code)}>
        <span className="subtitle-search-label">{label}</span>
        {selectedLanguage === code && <span className="subtitle-search-dot" aria-hidden="true">●</span>}
      </button>
    </li>
  );

  const chooseAddon = async (entry: AddonSubtitleListEntry) => {
    log('click', `${addonEntryLabel(entry)} [${entry.langCode}] from ${entry.origin}${entry.generic ? ' (generic)' : ''} — ${entry.url}`);
    if (props.onAddonSubtitleSelect === undefined) return;
    await props.onAddonSubtitleSelect(entry);
    await search.reloadTracks();
  };

  const back = search.view !== 'tracks' && (
    <button type="button" className="modal-btn modal-btn-secondary subtitle-search-back" onClick={() => search.setView(search.view === 'zip-files' ? 'subtitles' : search.view === 'subtitles' && search.movies.length > 1 ? 'movies' : 'tracks')}>
      ← {t('subtitles:back')}
    </button>
  );

  const resultsColumn = () => {
    if (search.view === 'movies') {
      return (
        <ul className="subtitle-search-list" aria-label={t('subtitles:search')}>
          {search.movies.map((movie, index) => (
            <li key={String(movie.movieId ?? index)}>
              <button type="button" className="subtitle-search-row" onClick={() => search.chooseMovie(movie)}>
                <span className="subtitle-search-label">
                  {String(movie.title ?? '')}
                  {typeof movie.alternateTitle === 'string' && movie.alternateTitle !== '' && ` (${movie.alternateTitle})`}
                </span>
                <span className="subtitle-search-meta">
                  {String(movie.releaseYear ?? '')}
                  {Number(movie.season) > 0 && ` · ${episodeCode('S', Number(movie.season))}`} · {movie.type === 'tvseries' ? t('subtitles:tv') : t('subtitles:movie')}
                  {typeof movie.subtitleCount === 'number' && ` · ${t('subtitles:subsCount', { count: movie.subtitleCount })}`}
                </span>
              </button>
            </li>
          ))}
        </ul>
      );
    }
    if (search.view === 'zip-files' && search.archive !== null) {
      return (
        <>
          <p className="subtitle-search-note">{t('subtitles:selectZipFile')}</p>
          <ul className="subtitle-search-list" aria-label={t('subtitles:selectZipFile')}>
            {search.archive.entries.map((entry) => (
              <li key={entry.fileName} className="subtitle-search-row static">
                <span className="subtitle-search-label">{entryBaseName(entry.fileName)}</span>
                <span className="subtitle-search-meta">
                  {entryBaseName(entry.fileName) !== entry.fileName && `${entry.fileName} · `}
                  {sizeText(entry.uncompressedSize)}
                </span>
                <button type="button" className="modal-btn subtitle-search-load" disabled={search.downloading !== null} onClick={() => search.loadEntry(entry)}>
                  {search.downloading === entry.fileName ? '…' : t('subtitles:load')}
                </button>
              </li>
            ))}
          </ul>
        </>
      );
    }
    if (search.view === 'subtitles') {
      const heading = search.provider === 'opensubtitles' && search.results.some((row) => row.openSubtitle !== undefined)
        ? t('subtitles:resultsHeader', { lang: languageLabel(search.searchLanguage) })
        : `${String(search.movie?.title ?? props.title)}${(props.seasonNum ?? 0) > 0 ? ` ${episodeCode('S', props.seasonNum ?? 0)}` : ''} (${String(search.movie?.releaseYear ?? props.year ?? '?')}) — ${languageLabel(search.searchLanguage)}`;
      return (
        <>
          <h4 className="subtitle-search-subheading">{heading}</h4>
          {episodes.length > 0 && (
            <div className="subtitle-search-episodes" role="group">
              <button type="button" className={search.episode === null ? 'subtitle-search-chip active' : 'subtitle-search-chip'} onClick={() => search.setEpisode(null)}>{t('subtitles:all')}</button>
              {episodes.map((n) => (
                <button key={n} type="button" className={search.episode === n ? 'subtitle-search-chip active' : 'subtitle-search-chip'} onClick={() => search.setEpisode(n)}>{episodeCode('E', n)}</button>
              ))}
            </div>
          )}
          {filtered.length === 0 && search.episode !== null && <p className="subtitle-search-note">{t('subtitles:noSubtitlesForEpisode', { episode: pad(search.episode) })}.</p>}
          <ul className="subtitle-search-list" aria-label={heading}>
            {filtered.map((row) => (
              <li key={row.id} className="subtitle-search-row static">
                <span className="subtitle-search-label">{row.release !== '' ? row.release : t('subtitles:unknownRelease')}</span>
                <span className="subtitle-search-meta">{resultMeta(row)}</span>
                <button type="button" className="modal-btn subtitle-search-load" disabled={search.downloading !== null} onClick={() => search.downloadRow(row)}>
                  {search.downloading === row.id ? '…' : t('subtitles:load')}
                </button>
              </li>
            ))}
          </ul>
        </>
      );
    }
    const hint = search.provider === 'opensubtitles' ? t('subtitles:searchAboveOpenSubtitles') : search.hasToken ? t('subtitles:searchAboveSubSource') : `${t('subtitles:searchAboveSubSource')}. ${t('subtitles:loginToEnable')}`;
    return search.results.length > 0 ? (
      <button type="button" className="modal-btn subtitle-search-show" onClick={() => search.setView('subtitles')}>
        {t('subtitles:showResults', { count: search.results.length })} →
      </button>
    ) : (
      <p className="subtitle-search-note">{hint}</p>
    );
  };

  return (
    <>
      <Dialog
        title={t('subtitles:header')}
        onClose={onClose}
        backdrop
        className="subtitle-search"
        headerContent={
          <button type="button" className="modal-btn modal-btn-secondary subtitle-search-diagnostics" title={t('subtitles:diagnosticsTooltip')} onClick={() => setDiagnostics(true)}>
            {t('subtitles:diagnostics')}
          </button>
        }
      >
        <form className="subtitle-search-bar" onSubmit={(event) => { event.preventDefault(); search.manualSearch(); }}>
          <input className="subtitle-search-input" type="search" value={search.query} placeholder={t('subtitles:searchPlaceholder')} aria-label={t('subtitles:searchPlaceholder')} onChange={(event) => search.setQuery(event.target.value)} />
          <button type="submit" className="modal-btn subtitle-search-submit" disabled={search.searching || search.query.trim() === ''}>
            {search.searching ? '…' : t('subtitles:search')}
          </button>
        </form>
        {search.error !== null && <p className="subtitle-search-error" role="alert">{search.error}</p>}
        <div className="subtitle-search-columns">
          <section className="subtitle-search-column" aria-label={t('subtitles:languagesTitle')}>
            <h3 className="subtitle-search-heading">{t('subtitles:languagesTitle')}</h3>
            <ul className="subtitle-search-list">
              {languageButton('off', t('common:off'))}
              {languages.map(({ code, label }) => languageButton(code, label))}
            </ul>
          </section>
          <section className="subtitle-search-column" aria-label={t('subtitles:loadedTitle')}>
            <h3 className="subtitle-search-heading">{t('subtitles:loadedTitle')}</h3>
            <button type="button" className="modal-btn modal-btn-secondary subtitle-search-file" title={t('subtitles:loadFileTooltip')} onClick={search.openLocal}>
              <span aria-hidden="true">📁</span> {t('subtitles:loadFile')}…
            </button>
            {search.tracks === null ? (
              <p className="subtitle-search-note" role="status">{t('subtitles:loadingTracks')}</p>
            ) : (
              <ul className="subtitle-search-list" aria-label={t('subtitles:loadedTitle')}>
                <li>
                  <button type="button" className={search.selected === 0 ? 'subtitle-search-row active' : 'subtitle-search-row'} aria-pressed={search.selected === 0} onClick={() => search.selectTrack(0)}>
                    <span className="subtitle-search-label">{t('subtitles:none')}</span>
                    <span className="subtitle-search-meta">{t('subtitles:disabled')}</span>
                  </button>
                </li>
                {shownTracks.map((track) => {
                  const { label, origin } = trackLabel(track);
                  return (
                    <li key={track.id} className="subtitle-search-track">
                      <button type="button" className={track.id === search.selected ? 'subtitle-search-row active' : 'subtitle-search-row'} aria-pressed={track.id === search.selected} onClick={() => search.selectTrack(track.id)}>
                        <span className="subtitle-search-label">{label}</span>
                        <span className="subtitle-search-meta">{origin}{trackLanguage(track) !== '' && ` · ${trackLanguage(track).toUpperCase()}`}</span>
                      </button>
                      {track.external === true && (
                        <button type="button" className="subtitle-search-remove" aria-label={t('subtitles:remove')} title={t('subtitles:remove')} onClick={() => search.removeTrack(track)}>×</button>
                      )}
                    </li>
                  );
                })}
                {shownTracks.length === 0 && <li className="subtitle-search-note">{t('subtitles:noSubtitlesLang')}</li>}
              </ul>
            )}
            {addonEntries.length > 0 && (
              <div className="subtitle-search-addons">
                <h4 className="subtitle-search-subheading">{t('subtitles:addonTracksTitle', { total: addonEntries.length })}</h4>
                <p className="subtitle-search-note">{t('subtitles:addonTracksHint')}</p>
                {anyQueued && <p className="subtitle-search-note">{t('subtitles:addonQueueHint')}</p>}
                <ul className="subtitle-search-list">
                  {addonEntries.map((entry) => {
                    const queue = addonSubtitleQueue[entry.trackKey];
                    return (
                      <li key={entry.trackKey}>
                        <button type="button" className={addonSubtitleLoaded[entry.trackKey] === true ? 'subtitle-search-row active' : 'subtitle-search-row'} title={addonEntryTitle(entry)} onClick={() => void chooseAddon(entry)}>
                          <span className="subtitle-search-label">{addonEntryLabel(entry)}</span>
                          <span className="subtitle-search-meta">{entry.origin} · {addonSubtitleLoading === entry.trackKey ? '…' : entry.langCode.toUpperCase()}</span>
                        </button>
                        {queue?.queued === true && (
                          <div className="subtitle-search-queue">
                            <span>{addonQueueLabel(queue, t)}</span>
                            <button type="button" className="modal-btn modal-btn-secondary" onClick={() => void chooseAddon(entry)}>{t('subtitles:addonQueueRecheck')}</button>
                          </div>
                        )}
                      </li>
                    );
                  })}
                </ul>
                {capped && <p className="subtitle-search-note">{t('subtitles:addonTracksCapped', { shown: addonEntries.length, total: addonEntries[0].totalInLanguage })}</p>}
              </div>
            )}
          </section>
          <section className="subtitle-search-column wide" aria-label={t('subtitles:search')}>
            <div className="subtitle-search-providers">
              {back}
              {search.view === 'tracks' && <span className="subtitle-search-heading">{t('subtitles:provider')}</span>}
              <div className="subtitle-search-switch" role="group" aria-label={t('subtitles:provider')}>
                <button type="button" className={search.provider === 'subsource' ? 'subtitle-search-chip active' : 'subtitle-search-chip'} aria-pressed={search.provider === 'subsource'} onClick={() => search.switchProvider('subsource')}>{PROVIDER_NAMES.subsource}</button>
                <button type="button" className={search.provider === 'opensubtitles' ? 'subtitle-search-chip active' : 'subtitle-search-chip'} aria-pressed={search.provider === 'opensubtitles'} disabled={!search.hasToken} title={search.hasToken ? t('subtitles:searchOpenSubtitles') : t('subtitles:loginRequiredTitle')} onClick={() => search.switchProvider('opensubtitles')}>
                  {PROVIDER_NAMES.opensubtitles}{!search.hasToken && ' 🔒'}
                </button>
              </div>
            </div>
            {resultsColumn()}
          </section>
          <SubtitleSettingsColumn isOpen={isOpen} />
        </div>
      </Dialog>
      {diagnostics && <SubtitleDiagnosticsModal isOpen onClose={() => setDiagnostics(false)} />}
    </>
  );
}
