// The matched channels of a global EPG link, with the programmes of the
// selected one: the channels the link filled, and (for a link that keeps its
// whole feed) every channel of the feed's cache.
import { useEffect, useMemo, useState, type UIEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { useEpgClockFormat } from '../common/uiStore';
import { clockText, filterEntries, loadCacheChannels, loadEntryPrograms, loadMatchedChannels, VIEWER_PAGE, type ViewerEntry, type ViewerProgram } from './matchedChannels';
import './matchedChannels.css';

export interface ViewerLink {
  id: string;
  name?: string;
  saveEntireEpg?: boolean;
  lastSyncResult?: { matchedStreamIds?: string[] } | null;
}

export interface MatchedChannelsViewerProps {
  link: ViewerLink;
  sources: readonly { id: string; name?: string }[];
  onClose(): void;
}

type Tab = 'matched' | 'all';

export function MatchedChannelsViewer({ link, sources, onClose }: MatchedChannelsViewerProps) {
  const { t } = useTranslation('settings');
  const clock = useEpgClockFormat();
  const [tab, setTab] = useState<Tab>('matched');
  const [matched, setMatched] = useState<ViewerEntry[] | null>(null);
  const [cache, setCache] = useState<ViewerEntry[] | null>(null);
  const [search, setSearch] = useState('');
  const [shown, setShown] = useState(VIEWER_PAGE);
  const [selected, setSelected] = useState<ViewerEntry | null>(null);
  const [programs, setPrograms] = useState<ViewerProgram[] | null>(null);
  const matchedIds = link.lastSyncResult?.matchedStreamIds ?? [];
  const matchedKey = matchedIds.join('\u0000');

  useEffect(() => {
    let active = true;
    void loadMatchedChannels(matchedIds).then((entries) => {
      if (!active) return;
      setMatched(entries);
      setSelected(entries[0] ?? null);
    });
    return () => {
      active = false;
    };
    // The ids are read again only when they change, not at every new list object.
  }, [matchedKey]);

  useEffect(() => {
    if (tab !== 'all' || cache !== null) return;
    let active = true;
    void loadCacheChannels(link.id).then((entries) => {
      if (!active) return;
      setCache(entries);
      setSelected(entries[0] ?? null);
    });
    return () => {
      active = false;
    };
  }, [tab, cache, link.id]);

  useEffect(() => {
    setPrograms(null);
    if (selected === null) return;
    let active = true;
    void loadEntryPrograms(selected, link.id).then((rows) => active && setPrograms(rows));
    return () => {
      active = false;
    };
  }, [selected, link.id]);

  const list = tab === 'matched' ? matched : cache;
  const filtered = useMemo(() => filterEntries(list ?? [], search), [list, search]);
  const sourceName = (id: string | null) => sources.find((source) => source.id === id)?.name ?? id ?? '';

  const switchTab = (next: Tab) => {
    setTab(next);
    setSearch('');
    setShown(VIEWER_PAGE);
    const entries = next === 'matched' ? matched : cache;
    setSelected(entries?.[0] ?? null);
  };
  const onScroll = (event: UIEvent<HTMLElement>) => {
    const box = event.currentTarget;
    if (box.scrollHeight - box.scrollTop - box.clientHeight <= 100 && shown < filtered.length) setShown((n) => n + VIEWER_PAGE);
  };
  const empty =
    tab === 'matched'
      ? search === ''
        ? t('sources.noChannelsMatched')
        : t('sources.noMatchingFound')
      : search === ''
        ? t('sources.noCacheChannels')
        : t('sources.noMatchingEpg');

  return (
    <Dialog title={t('sources.matchedChannels')} onClose={onClose} className="matched-channels-viewer" backdrop>
      {link.saveEntireEpg === true && (
        <div role="tablist" className="matched-channels-tabs">
          <button type="button" role="tab" aria-selected={tab === 'matched'} onClick={() => switchTab('matched')}>
            {t('sources.matchedTab', { count: matchedIds.length })}
          </button>
          <button type="button" role="tab" aria-selected={tab === 'all'} onClick={() => switchTab('all')}>
            {t('sources.allEpgChannels')}
          </button>
        </div>
      )}
      <div className="matched-channels-body">
        <aside className="matched-channels-list">
          <input
            type="search"
            value={search}
            placeholder={tab === 'matched' ? t('sources.searchMatched') : t('sources.searchAllEpg')}
            aria-label={tab === 'matched' ? t('sources.searchMatched') : t('sources.searchAllEpg')}
            onChange={(event) => {
              setSearch(event.target.value);
              setShown(VIEWER_PAGE);
            }}
          />
          {list === null ? (
            <p>{t('sources.loadingChannels')}</p>
          ) : filtered.length === 0 ? (
            <p>{empty}</p>
          ) : (
            <ul onScroll={onScroll}>
              {filtered.slice(0, shown).map((entry) => (
                <li key={`${entry.fromCache ? 'cache' : 'lib'}:${entry.id}`}>
                  <button type="button" aria-pressed={selected?.id === entry.id} onClick={() => setSelected(entry)}>
                    {entry.logo ? <img src={entry.logo} alt="" /> : <span aria-hidden="true">{Array.from(entry.name)[0] ?? ''}</span>}
                    <span>{entry.name}</span>
                    <small>{entry.fromCache ? entry.epgId : sourceName(entry.sourceId)}</small>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </aside>
        <section className="matched-channels-programs">
          {selected === null ? (
            <p>{t('sources.selectChannel')}</p>
          ) : (
            <>
              <h3>{selected.name}</h3>
              <p>
                {selected.fromCache ? `${t('sources.epgIdColon')} ${selected.epgId ?? t('common:none')}` : `${t('sources.sourceColon')} ${sourceName(selected.sourceId)}`}
              </p>
              {programs === null ? (
                <p>{t('sources.loadingPrograms')}</p>
              ) : programs.length === 0 ? (
                <p>{t('sources.noPrograms')}</p>
              ) : (
                <ol>
                  {programs.map((program) => (
                    <li key={program.id}>
                      <strong>{program.title}</strong>{' '}
                      <time dateTime={program.start}>
                        {new Date(program.start).toLocaleDateString([], { month: 'short', day: 'numeric' })} {clockText(program.start, clock)}–
                        {clockText(program.end, clock)}
                      </time>
                      {program.subtitle && <div>{program.subtitle}</div>}
                      {program.description && <p>{program.description}</p>}
                    </li>
                  ))}
                </ol>
              )}
            </>
          )}
        </section>
      </div>
    </Dialog>
  );
}
