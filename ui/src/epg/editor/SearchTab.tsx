// The EPG editor's EPG Search tab: feed channels found by name (in one source
// or all, by playlist names or raw XMLTV names) with their score, the
// programmes a result would bring, the suggestions for the open channel, and
// Apply, which maps the open channel to the chosen result.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { CandidateMode, EpgCandidate } from '../channelMatching';
import { searchEpgChannels, suggestEpgChannels } from '../epgCandidates';
import { matchNameForChannel } from '../feedPins';
import { previewEpgChannelPrograms, type EditableProgram } from '../programEdits';
import { ChannelLogo } from '../logos/ChannelLogo';
import { scorePercent, storeChosenMatch } from './automatchData';
import { type ChannelForm, type EditorChannel, type GlobalEpgLinkRef } from './editorData';
import { EditorEmpty, EditorLoading, EditorPill } from './EditorStates';
import './epgMatching.css';

type Scored = EpgCandidate & { score: number };

const DEBOUNCE_MS = 300;

/** The badge of a score: "high" from 0.85, "medium" from 0.6, "low" from 0.35, else "poor". */
export function scoreBadge(score: number): 'high' | 'medium' | 'low' | 'poor' {
  if (score >= 0.85) return 'high';
  if (score >= 0.6) return 'medium';
  if (score >= 0.35) return 'low';
  return 'poor';
}

export interface SearchTabProps {
  channel: EditorChannel | null;
  form: ChannelForm | null;
  sourceId: string | null;
  links: readonly GlobalEpgLinkRef[];
  names: ReadonlyMap<string, string>;
  onApplied(applied: { tvgId: string; pin: string | null; logo: string }): void;
}

export function SearchTab({ channel, form, sourceId, links, names, onApplied }: SearchTabProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [scope, setScope] = useState<'source' | 'all'>(sourceId === null ? 'all' : 'source');
  const [mode, setMode] = useState<CandidateMode>('m3u');
  const [results, setResults] = useState<Scored[] | null>([]);
  const [open, setOpen] = useState<string | null>(null);
  const [preview, setPreview] = useState<EditableProgram[] | null>(null);
  const [applied, setApplied] = useState<{ tvgId: string; pin: string | null; logo: string } | null>(null);
  const [notice, setNotice] = useState(false);
  const scopeSource = scope === 'source' ? sourceId : null;

  useEffect(() => {
    if (query.trim() === '') {
      setResults([]);
      return undefined;
    }
    let live = true;
    setResults(null);
    const timer = setTimeout(() => {
      void searchEpgChannels(query, scopeSource, 50, mode).then(
        (found) => live && setResults(found),
        () => live && setResults([]),
      );
    }, DEBOUNCE_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [query, scopeSource, mode]);

  const toggle = (result: Scored) => {
    const key = `${result.source_id}|${result.id}`;
    if (open === key) {
      setOpen(null);
      return;
    }
    setOpen(key);
    setPreview(null);
    void previewEpgChannelPrograms(result.id, 3, result.source_id).then(
      (rows) => setPreview(rows.filter((row) => !row.is_deleted)),
      () => setPreview([]),
    );
  };

  const autoMatch = () => {
    if (channel === null) return;
    const name = matchNameForChannel(channel.name, form?.matchByAlias ? form.customName : channel.alias, form?.matchByAlias ?? false);
    void suggestEpgChannels(name, scopeSource, 10, mode).then(
      (found) => {
        setResults(found);
        if (found[0]) setQuery(found[0].display_name);
      },
      () => setResults([]),
    );
  };

  const apply = (result: Scored) => {
    if (channel === null) {
      setNotice(true);
      return;
    }
    void storeChosenMatch({ streamId: channel.stream_id, sourceId: channel.source_id, channelIcon: channel.stream_icon }, result, links, form?.logoUrl).then((done) => {
      setApplied(done);
      onApplied(done);
    }, () => undefined);
  };

  const pill = (pressed: boolean, label: string, title: string | undefined, onClick: () => void) => (
    <EditorPill pressed={pressed} label={label} title={title} onClick={onClick} />
  );

  return (
    <div className="epg-editor-search">
      <div className="epg-editor-toolbar">
        <input
          className="epg-editor-filter"
          type="search"
          value={query}
          placeholder={t('epg:searchPlaceholder')}
          aria-label={t('epg:searchPlaceholder')}
          onChange={(e) => setQuery(e.target.value)}
        />
        {channel !== null && (
          <button type="button" className="epg-editor-button" title={t('epg:scoreAllTitle')} onClick={autoMatch}>
            {t('epg:autoMatch')}
          </button>
        )}
      </div>
      <div className="epg-editor-row">
        <div className="epg-editor-pills" role="group" aria-label={t('epg:sourceLabel')}>
          {sourceId !== null && pill(scope === 'source', t('epg:thisSource'), undefined, () => setScope('source'))}
          {pill(scope === 'all', t('epg:allSources'), undefined, () => setScope('all'))}
        </div>
        <div className="epg-editor-pills" role="group" aria-label={t('epg:matchAgainst')}>
          {pill(mode === 'm3u', t('epg:m3uNames'), t('epg:searchM3uTitle'), () => setMode('m3u'))}
          {pill(mode === 'epg', t('epg:epgNames'), t('epg:searchEpgNamesTitle'), () => setMode('epg'))}
        </div>
      </div>
      {notice && channel === null && <p className="epg-editor-error" role="alert">{t('epg:openChannelFirst')}</p>}
      {applied !== null && (
        <p className="epg-editor-saved" role="status">
          {t('epg:saved')} · {t('epg:tvgIdLabel')}: {applied.tvgId}
          {applied.pin !== null && ` · ${t('epg:sourceLabel2', { name: names.get(applied.pin) ?? applied.pin })}`}
        </p>
      )}
      {results === null ? (
        <EditorLoading text={t('epg:searching')} />
      ) : results.length === 0 ? (
        query.trim() === '' ? (
          <EditorEmpty title={t('epg:searchEpgHint1')} hint={`${t('epg:searchEpgHint2')} ${t('epg:toFindBestMatch')} ${channel?.name ?? t('epg:theSelectedChannel')}. ${t('epg:searchEpgHintExtra')}`} />
        ) : (
          <EditorEmpty title={t('epg:noEpgMatched', { query })} />
        )
      ) : (
        <ul className="epg-editor-results" aria-label={t('epg:epgSearchTab')}>
          {results.map((result, index) => {
            const key = `${result.source_id}|${result.id}`;
            const percent = scorePercent(result.score);
            return (
              <li key={key} className={`epg-editor-result${index === 0 && result.score > 0.5 ? ' best' : ''}`}>
                <div className="epg-editor-result-row">
                  <button type="button" className="epg-editor-result-main" aria-expanded={open === key} onClick={() => toggle(result)}>
                    <ChannelLogo src={result.icon_url ?? ''} name={result.display_name} className="guide-channel-logo epg-editor-list-logo" />
                    <span className="epg-editor-list-name">{result.display_name}</span>
                    <span className="epg-editor-list-id">{result.id}</span>
                    <span className="epg-editor-list-id">{names.get(result.source_id) ?? result.source_id}</span>
                    <span className={`epg-editor-score ${scoreBadge(result.score)}`} title={t('epg:matchScore', { score: percent })}>
                      {percent}%
                    </span>
                  </button>
                  <button type="button" className="epg-editor-button" onClick={() => apply(result)}>
                    {t('epg:apply')}
                  </button>
                </div>
                {open === key && (
                  <div className="epg-editor-preview">
                    {preview === null ? (
                      <EditorLoading />
                    ) : preview.length === 0 ? (
                      <p className="epg-editor-hint">{t('epg:noProgramsFound')}</p>
                    ) : (
                      preview.map((program) => (
                        <p key={program.id} className="epg-editor-preview-line">
                          <span className="epg-editor-program-time">{new Date(program.start).toLocaleString([], { weekday: 'short', hour: '2-digit', minute: '2-digit' })}</span>
                          {program.title}
                        </p>
                      ))
                    )}
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {channel !== null && results !== null && results.length > 0 && <p className="epg-editor-hint">{t('epg:toLinkIt')}</p>}
    </div>
  );
}
