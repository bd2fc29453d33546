// The right pane of the group editor: the enabled sources opening to their
// categories and channels, or the search results grouped by source. Each
// channel shows ✓ when it is in the group (a press removes it) or + (adds it).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { Channel } from '../live';
import { loadCategoryChannels, loadTreeCategories, searchEditorChannels, type TreeCategory } from './editorData';
import type { NamedSource } from './failoverParts';

interface PickerProps {
  sources: readonly NamedSource[];
  inGroup: ReadonlySet<string>;
  onToggle(channel: Channel): void;
}

function ChannelRows({ channels, inGroup, onToggle }: Omit<PickerProps, 'sources'> & { channels: readonly Channel[] }) {
  return (
    <ul className="failover-pick-list">
      {channels.map((channel) => {
        const member = inGroup.has(channel.stream_id);
        return (
          <li key={channel.stream_id}>
            <button type="button" className={`failover-pick${member ? ' in-group' : ''}`} aria-pressed={member} onClick={() => onToggle(channel)}>
              <span className="failover-pick-mark" aria-hidden="true">{member ? '✓' : '+'}</span>
              <span className="failover-member-name">{channel.name}</span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}

export function ChannelTree({ sources, inGroup, onToggle }: PickerProps) {
  const { t } = useTranslation('settings');
  const [categories, setCategories] = useState<TreeCategory[]>([]);
  const [openSources, setOpenSources] = useState<ReadonlySet<string>>(new Set());
  const [openCategories, setOpenCategories] = useState<ReadonlySet<string>>(new Set());
  const [channels, setChannels] = useState<ReadonlyMap<string, Channel[] | null>>(new Map());
  const ids = sources.map((s) => s.id).join('\n');
  useEffect(() => {
    loadTreeCategories(ids === '' ? [] : ids.split('\n')).then(setCategories, () => setCategories([]));
  }, [ids]);
  const flip = (set: ReadonlySet<string>, key: string) => {
    const next = new Set(set);
    if (!next.delete(key)) next.add(key);
    return next;
  };
  const openCategory = (category: TreeCategory) => {
    setOpenCategories((current) => flip(current, category.category_id));
    if (channels.has(category.category_id)) return;
    setChannels((current) => new Map(current).set(category.category_id, null));
    loadCategoryChannels(category.source_id, category.category_id).then(
      (list) => setChannels((current) => new Map(current).set(category.category_id, list)),
      () => setChannels((current) => new Map(current).set(category.category_id, [])),
    );
  };
  return (
    <ul className="failover-tree">
      {sources.map((source) => {
        const own = categories.filter((c) => c.source_id === source.id);
        const open = openSources.has(source.id);
        return (
          <li key={source.id}>
            <button type="button" className="collections-tree-toggle failover-tree-source" aria-expanded={open} onClick={() => setOpenSources(flip(openSources, source.id))}>
              <span aria-hidden="true">{open ? '▾' : '▸'}</span>
              <span className="failover-member-name">{source.name || source.id}</span>
              <span className="collections-count">{t('failover.catsCount', { count: own.length })}</span>
            </button>
            {open && (
              <ul className="failover-tree-categories">
                {own.map((category) => {
                  const list = channels.get(category.category_id);
                  const expanded = openCategories.has(category.category_id);
                  return (
                    <li key={category.category_id}>
                      <button type="button" className="collections-tree-toggle" aria-expanded={expanded} onClick={() => openCategory(category)}>
                        <span aria-hidden="true">{expanded ? '▾' : '▸'}</span>
                        <span className="failover-member-name">{category.name}</span>
                        {list !== undefined && list !== null && <span className="collections-count">{list.length}</span>}
                      </button>
                      {expanded && list === null && <p className="failover-empty">{t('failover.loadingTree')}</p>}
                      {expanded && list !== null && list !== undefined && (list.length === 0
                        ? <p className="failover-empty">{t('failover.noChannels')}</p>
                        : <ChannelRows channels={list} inGroup={inGroup} onToggle={onToggle} />)}
                    </li>
                  );
                })}
              </ul>
            )}
          </li>
        );
      })}
    </ul>
  );
}

export function SearchResults({ query, sources, limit, inGroup, onToggle }: PickerProps & { query: string; limit: number }) {
  const { t } = useTranslation('settings');
  const [found, setFound] = useState<Channel[] | null>(null);
  useEffect(() => {
    let current = true;
    setFound(null);
    searchEditorChannels(query, sources, limit).then((list) => current && setFound(list), () => current && setFound([]));
    return () => {
      current = false;
    };
  }, [query, sources, limit]);
  if (found === null) return <p className="failover-empty" role="status">{t('failover.searching')}</p>;
  if (found.length === 0) return <p className="failover-empty">{`${t('failover.noResults')} "${query}"`}</p>;
  const bySource = new Map<string, Channel[]>();
  for (const channel of found) bySource.set(channel.source_id, [...(bySource.get(channel.source_id) ?? []), channel]);
  return (
    <div className="failover-results">
      {[...bySource].map(([sourceId, channels]) => (
        <section key={sourceId} aria-label={sources.find((s) => s.id === sourceId)?.name || t('failover.unknownSource')}>
          <h3 className="failover-results-source">{sources.find((s) => s.id === sourceId)?.name || t('failover.unknownSource')}</h3>
          <ChannelRows channels={channels} inGroup={inGroup} onToggle={onToggle} />
        </section>
      ))}
    </div>
  );
}
