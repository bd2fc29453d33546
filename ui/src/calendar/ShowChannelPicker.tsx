// Chooses the live channel a show is linked to: the enabled sources as a tree
// of their categories, or a search of their channels by name (two characters
// at least, every word taken literally).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { categoriesOfSources, categoryChannels, searchChannels, stripNetworkSuffix, type CategoryRow, type FoundChannel } from './showDialogsData';

interface SourceRow {
  id: string;
  name?: string;
  enabled?: unknown;
}

export interface ShowChannelPickerProps {
  currentChannelName: string | null;
  networkName: string | null;
  onSelect(channel: FoundChannel | null): void;
  onClose(): void;
}

const on = (value: unknown) => value !== false && value !== 0 && value !== '0';

function ChannelRowButton({ channel, chosen, onChoose }: { channel: FoundChannel; chosen: boolean; onChoose(): void }) {
  return (
    <li>
      <button type="button" className={chosen ? 'tv-picker-channel chosen' : 'tv-picker-channel'} aria-pressed={chosen} onClick={onChoose}>
        <span className="tv-picker-mark" aria-hidden="true">{chosen ? '✓' : '+'}</span>
        {channel.stream_icon ? <img className="tv-picker-logo" src={channel.stream_icon} alt="" /> : <span className="tv-picker-logo" aria-hidden="true" />}
        <span>{channel.name}</span>
      </button>
    </li>
  );
}

export function ShowChannelPicker({ currentChannelName, networkName, onSelect, onClose }: ShowChannelPickerProps) {
  const { t } = useTranslation();
  const limit = Number(useSettingsStore((s) => s.maxSearchResults)) || 1000;
  const [query, setQuery] = useState(() => stripNetworkSuffix(networkName));
  const [sources, setSources] = useState<SourceRow[] | null>(null);
  const [categories, setCategories] = useState<CategoryRow[]>([]);
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const [channels, setChannels] = useState<Record<string, FoundChannel[] | 'loading'>>({});
  const [results, setResults] = useState<FoundChannel[] | null>(null);
  const [choice, setChoice] = useState<FoundChannel | null>(null);

  useEffect(() => {
    void (async () => {
      const all = ((await window.storage?.getSources())?.data ?? []) as SourceRow[];
      const enabled = all.filter((source) => on(source.enabled));
      const ids = enabled.map((source) => source.id);
      const rows = await categoriesOfSources(ids).catch(() => []);
      setCategories(rows.filter((row) => on(row.enabled)));
      setSources(enabled);
    })().catch(() => setSources([]));
  }, []);

  const text = query.trim();
  useEffect(() => {
    if (sources === null || text === '') return setResults(null);
    let live = true;
    setResults(null);
    const timer = setTimeout(() => {
      void searchChannels(text, sources.map((source) => source.id), new Set(categories.map((row) => row.category_id)), limit)
        .catch(() => [])
        .then((found) => live && setResults(found));
    }, 200);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text, sources, categories, limit]);

  const expand = (key: string, load?: () => Promise<FoundChannel[]>) => {
    setOpen((current) => {
      const next = new Set(current);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });
    if (load === undefined || (Array.isArray(channels[key]) && (channels[key] as FoundChannel[]).length > 0)) return;
    setChannels((known) => ({ ...known, [key]: 'loading' }));
    load().then(
      (found) => setChannels((known) => ({ ...known, [key]: found })),
      () => setChannels((known) => Object.fromEntries(Object.entries(known).filter(([k]) => k !== key))),
    );
  };

  const sourceName = (id: string | null | undefined) => sources?.find((source) => source.id === id)?.name ?? t('customGroup:unknownSource');
  const bySource = new Map<string, FoundChannel[]>();
  for (const channel of results ?? []) bySource.set(String(channel.source_id ?? ''), [...(bySource.get(String(channel.source_id ?? '')) ?? []), channel]);

  return (
    <Dialog title={t('live:setChannel')} onClose={onClose} backdrop className="tv-calendar-dialog tv-picker">
      {currentChannelName && <p className="tv-calendar-meta">{t('live:current')}: {currentChannelName}</p>}
      {choice !== null && <p className="tv-calendar-meta">{t('live:newSelection')}: {choice.name}</p>}
      <input type="search" className="tv-calendar-input" autoFocus value={query} placeholder={t('live:searchChannels')} aria-label={t('live:searchChannels')} onChange={(event) => setQuery(event.target.value)} />
      <div className="tv-picker-list">
        {sources === null ? (
          <p className="tv-calendar-note" role="status">{t('live:loadingSources')}</p>
        ) : text === '' ? (
          <ul className="tv-picker-tree">
            {sources.map((source) => {
              const own = categories.filter((row) => row.source_id === source.id);
              const expanded = open.has(source.id);
              return (
                <li key={source.id}>
                  <button type="button" className="tv-picker-node" aria-expanded={expanded} onClick={() => expand(source.id)}>
                    <span aria-hidden="true">{expanded ? '▼' : '▶'}</span> {source.name} <span className="tv-calendar-meta">{t('settings:failover.catsCount', { count: own.length })}</span>
                  </button>
                  {expanded && (
                    <ul className="tv-picker-tree">
                      {own.map((category) => {
                        const key = `${source.id}|${category.category_id}`;
                        const list = channels[key];
                        return (
                          <li key={key}>
                            <button type="button" className="tv-picker-node" aria-expanded={open.has(key)} onClick={() => expand(key, () => categoryChannels(source.id, category.category_id))}>
                              <span aria-hidden="true">{open.has(key) ? '▼' : '▶'}</span> {category.alias || category.category_name || category.category_id}{' '}
                              <span className="tv-calendar-meta">{list === 'loading' ? t('live:loading') : Array.isArray(list) ? (list.length === 0 ? t('live:noChannels') : list.length) : ''}</span>
                            </button>
                            {open.has(key) && Array.isArray(list) && (
                              <ul className="tv-picker-channels">
                                {list.map((channel) => <ChannelRowButton key={channel.stream_id} channel={channel} chosen={choice?.stream_id === channel.stream_id} onChoose={() => setChoice(channel)} />)}
                              </ul>
                            )}
                          </li>
                        );
                      })}
                    </ul>
                  )}
                </li>
              );
            })}
          </ul>
        ) : results === null ? (
          <p className="tv-calendar-note" role="status">{t('live:searching')}</p>
        ) : results.length === 0 ? (
          <p className="tv-calendar-note">{t('customGroup:noResultsFor', { query: text })}</p>
        ) : (
          [...bySource].map(([sourceId, list]) => (
            <section key={sourceId} aria-label={sourceName(sourceId)}>
              <h4 className="tv-calendar-subheading">{sourceName(sourceId)} <span className="tv-calendar-meta">{list.length}</span></h4>
              <ul className="tv-picker-channels">
                {list.map((channel) => <ChannelRowButton key={channel.stream_id} channel={channel} chosen={choice?.stream_id === channel.stream_id} onChoose={() => setChoice(channel)} />)}
              </ul>
            </section>
          ))
        )}
      </div>
      <div className="tv-calendar-dialog-actions">
        <span className="tv-calendar-note">{t('live:clickPlusToSelect')}</span>
        {currentChannelName && (
          <button type="button" className="tv-calendar-button" onClick={() => { onSelect(null); onClose(); }}>{t('live:clearChannel')}</button>
        )}
        <button type="button" className="tv-calendar-button primary" disabled={choice === null} onClick={() => { onSelect(choice); onClose(); }}>{t('live:setChannel')}</button>
      </div>
    </Dialog>
  );
}
