// The EPG editor's Matches tab: every channel with an EPG match, by source
// and category, with its feed lock; locks are released one by one or for a
// whole group, and a channel opens in the Channel tab.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { VirtualList, type VirtualListHandle } from '../../common/VirtualList';
import { clearFeedPin, clearFeedPinsForChannels } from '../feedPinClearing';
import {
  allGroupKeys, feedLockStatus, flattenMappedTree, groupMappedChannels, listMappedChannels, mappedChannelCategories,
  type CategoryGroup, type LockFilter, type MappedChannel, type SourceGroup, type TreeRow,
} from './matchesData';
import { EditorEmpty, EditorLoading } from './EditorStates';
import './epgMatching.css';

export interface MatchesTabProps {
  names: ReadonlyMap<string, string>;
  onOpen(streamId: string): void;
  /** The number of mapped channels once read, for the tab's badge. */
  onCount?(count: number): void;
}

const FILTERS: [LockFilter, string][] = [['all', 'common:all'], ['locked', 'epg:matchesAnyLock'], ['elsewhere', 'epg:matchesLockedElsewhere']];

export function MatchesTab({ names, onOpen, onCount }: MatchesTabProps) {
  const { t } = useTranslation();
  const [records, setRecords] = useState<MappedChannel[] | null>(null);
  const [categories, setCategories] = useState<Map<string, string[]> | null>(null);
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<LockFilter>('all');
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [confirming, setConfirming] = useState<string | null>(null);
  const list = useRef<VirtualListHandle | null>(null);

  useEffect(() => {
    void listMappedChannels().then(setRecords, () => setRecords([]));
    if (categories === null) void mappedChannelCategories().then(setCategories, () => setCategories(new Map()));
    // Read once per opening of the tab.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => list.current?.scrollToIndex({ index: 0, align: 'start' }), [search, filter]);
  useEffect(() => {
    if (records !== null) onCount?.(records.length);
  }, [records, onCount]);

  const groups = useMemo(
    () => groupMappedChannels(records ?? [], {
      categories: categories ?? new Map(), filter, search,
      sourceLabel: (id) => names.get(id) ?? id,
      feedLabel: (ref) => names.get(ref) ?? ref,
      noCategory: t('epg:matchesNoCategory'),
      noSource: '—',
    }),
    [records, categories, filter, search, names, t],
  );
  const rows = useMemo(() => flattenMappedTree(groups, expanded, search), [groups, expanded, search]);
  const keys = useMemo(() => allGroupKeys(groups), [groups]);
  const total = records?.length ?? 0;
  const locked = (records ?? []).filter((record) => feedLockStatus(record) !== 'none').length;
  const elsewhere = (records ?? []).filter((record) => feedLockStatus(record) === 'elsewhere').length;

  const unpin = (ids: readonly string[]) => {
    const gone = new Set(ids);
    setRecords((now) => now && now.map((record) => (gone.has(record.streamId) ? { ...record, feedRef: null } : record)));
  };
  const releaseGroup = (group: SourceGroup | CategoryGroup) => {
    if (confirming !== group.key) {
      setConfirming(group.key);
      return;
    }
    setConfirming(null);
    void clearFeedPinsForChannels(group.pinnedIds).then(() => unpin(group.pinnedIds), () => undefined);
  };
  const releaseOne = (channel: MappedChannel) => void clearFeedPin(channel.streamId).then(() => unpin([channel.streamId]), () => undefined);
  const toggle = (key: string) => setExpanded((now) => {
    const next = new Set(now);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    return next;
  });

  const groupRow = (row: Extract<TreeRow, { kind: 'source' | 'category' }>) => (
    <div className={`epg-editor-match-row depth-${row.depth}`}>
      <button type="button" className="epg-editor-match-toggle" aria-expanded={search.trim() !== '' || expanded.has(row.key)} onClick={() => toggle(row.key)}>
        <span className="epg-editor-list-name">{row.group.label}</span>
        <span className="epg-editor-tab-badge">{row.group.count}</span>
        {row.group.locked > 0 && <span className="epg-editor-badge">{t('epg:matchesLocked')}: {row.group.locked}</span>}
        {row.group.elsewhere > 0 && <span className="epg-editor-badge">{t('epg:matchesLockedElsewhere')}: {row.group.elsewhere}</span>}
      </button>
      {row.group.pinnedIds.length > 0 && (
        <button type="button" className="epg-editor-button small" onClick={() => releaseGroup(row.group)}>
          {confirming === row.key ? t('epg:confirmReleaseAllFeedPins') : t('epg:releaseAllFeedPins')}
        </button>
      )}
    </div>
  );
  const channelRow = (channel: MappedChannel) => {
    const status = feedLockStatus(channel);
    return (
      <div className="epg-editor-match-row depth-2">
        <button type="button" className="epg-editor-match-toggle" onClick={() => onOpen(channel.streamId)}>
          <span className="epg-editor-list-name">{channel.channelName || channel.streamId}</span>
          <span className="epg-editor-list-id">{channel.epgChannelId ?? '—'}</span>
          {channel.matchByAlias && <span className="epg-editor-badge">{t('epg:matchNameAlias')}</span>}
          <span className={`epg-editor-badge${status === 'none' ? '' : ` lock-${status}`}`}>
            {status === 'none' ? t('epg:matchesNoLock') : t('epg:matchesLockedTo', { name: names.get(channel.feedRef ?? '') ?? channel.feedRef })}
          </span>
        </button>
        {status !== 'none' && (
          <button type="button" className="epg-editor-button small" onClick={() => releaseOne(channel)}>
            {t('epg:releaseFeedPin')}
          </button>
        )}
      </div>
    );
  };

  return (
    <div className="epg-editor-matches">
      <div className="epg-editor-chips" aria-label={t('epg:matchesSummary')}>
        <span className="epg-editor-hint">{t('epg:matchesSummary')}</span>
        <span className="epg-editor-badge">{t('epg:matchesMappedCount')}: {total}</span>
        <span className="epg-editor-badge">{t('epg:matchesLocked')}: {locked}</span>
        <span className="epg-editor-badge">{t('epg:matchesLockedElsewhere')}: {elsewhere}</span>
      </div>
      <div className="epg-editor-toolbar">
        <input className="epg-editor-filter" type="search" value={search} placeholder={t('epg:filter')} aria-label={t('epg:filter')} onChange={(e) => setSearch(e.target.value)} />
        <div className="epg-editor-pills" role="group" aria-label={t('epg:matchesFilterLabel')}>
          {FILTERS.map(([value, label]) => (
            <button key={value} type="button" className="epg-editor-pill" aria-pressed={filter === value} onClick={() => setFilter(value)}>
              {t(label)}
            </button>
          ))}
        </div>
        {search.trim() === '' && (
          <>
            <button type="button" className="epg-editor-button" disabled={keys.every((key) => expanded.has(key))} onClick={() => setExpanded(new Set(keys))}>
              {t('epg:matchesExpandAll')}
            </button>
            <button type="button" className="epg-editor-button" disabled={expanded.size === 0} onClick={() => setExpanded(new Set())}>
              {t('epg:matchesCollapseAll')}
            </button>
          </>
        )}
      </div>
      {records === null ? (
        <EditorLoading text={t('common:loading')} />
      ) : total === 0 ? (
        <EditorEmpty title={t('epg:matchesEmpty')} />
      ) : rows.length === 0 ? (
        <EditorEmpty title={t('epg:noChannelsFound')} />
      ) : (
        <div className="epg-editor-list-scroll">
          <VirtualList
            ref={list}
            items={rows}
            estimateItemHeight={52}
            overscan={8}
            getKey={(row) => row.key}
            renderItem={(row) => (row.kind === 'channel' ? channelRow(row.channel) : groupRow(row))}
          />
        </div>
      )}
    </div>
  );
}
