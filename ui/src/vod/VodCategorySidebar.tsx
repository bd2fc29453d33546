// The category column of the movies and series screen: the fixed entries,
// then one group per source with its categories, and the search box.
// Category and source names come from providers: rendered as text only.
import { useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { categoryDisplayName, type VodCategory, type VodKind } from './browse';
import { orderSourceGroups } from './gridLayout';

export const ALL_ID = 'all';
export const RECENT_ID = 'recent';

export interface VodCategorySidebarProps {
  categories: readonly VodCategory[];
  selectedId: string | null;
  onSelect(id: string, name: string): void;
  type: VodKind;
  onBack(): void;
  searchQuery: string;
  onSearchChange(value: string): void;
  onSearchSubmit(): void;
  sourceNames: ReadonlyMap<string, string>;
  savedSourceOrder?: readonly string[];
}

interface Group {
  sourceId: string;
  name: string;
  categories: VodCategory[];
}

export function VodCategorySidebar(props: VodCategorySidebarProps) {
  const { t } = useTranslation();
  const { categories, selectedId, onSelect, type, sourceNames, searchQuery } = props;
  const showAll = useSettingsStore((s) => s.showVodAll) !== false;
  const showRecent = useSettingsStore((s) => s.showVodRecent) !== false;
  const collapseOnStart = useSettingsStore((s) => s.collapseSourceCategoriesOnStartup) !== false;

  const groups = useMemo(() => {
    const bySource = new Map<string, Group>();
    for (const category of categories) {
      const sourceId = category.source_id ?? '';
      const group = bySource.get(sourceId) ?? { sourceId, name: sourceNames.get(sourceId) ?? '', categories: [] };
      group.categories.push(category);
      bySource.set(sourceId, group);
    }
    return orderSourceGroups([...bySource.values()], props.savedSourceOrder);
  }, [categories, sourceNames, props.savedSourceOrder]);

  const groupOf = (id: string | null) => groups.find((g) => g.categories.some((c) => c.category_id === id))?.sourceId;
  const [expanded, setExpanded] = useState<Set<string> | null>(null);
  // At first render every group but the selected one's starts collapsed (when the user wants that).
  useEffect(() => {
    if (expanded !== null || groups.length === 0) return;
    const selectedGroup = groupOf(selectedId);
    setExpanded(new Set(collapseOnStart ? (selectedGroup === undefined ? [] : [selectedGroup]) : groups.map((g) => g.sourceId)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [groups]);
  const activeRef = useRef<HTMLButtonElement | null>(null);
  useEffect(() => {
    const selectedGroup = groupOf(selectedId);
    if (selectedGroup !== undefined) setExpanded((current) => new Set([...(current ?? []), selectedGroup]));
    activeRef.current?.scrollIntoView?.({ block: 'nearest' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedId]);
  const searching = searchQuery.trim() !== '';
  const isOpen = (sourceId: string) => searching || (expanded?.has(sourceId) ?? !collapseOnStart);
  const toggle = (sourceId: string) =>
    setExpanded((current) => {
      const next = new Set(current ?? []);
      if (next.has(sourceId)) next.delete(sourceId);
      else next.add(sourceId);
      return next;
    });

  const entry = (id: string, label: string, extraClass = '') => (
    <button
      key={id}
      type="button"
      ref={selectedId === id ? activeRef : undefined}
      className={`vod-sidebar-entry ${extraClass}${selectedId === id ? ' active' : ''}`}
      aria-current={selectedId === id ? 'true' : undefined}
      onClick={() => onSelect(id, label)}
    >
      <span className="vod-sidebar-entry-name">{label}</span>
    </button>
  );

  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onSearchSubmit();
  };
  const searchLabel = type === 'movie' ? t('vod:searchMovies') : t('vod:searchSeries');

  return (
    <nav className="vod-sidebar" aria-label={type === 'movie' ? t('vod:movies') : t('vod:series')}>
      <div className="vod-sidebar-head">
        <button type="button" className="vod-sidebar-back" onClick={props.onBack} aria-label={t('vod:goBack')} title={t('vod:goBack')}>
          ‹
        </button>
        <h2 className="vod-sidebar-title">{type === 'movie' ? t('vod:movies') : t('vod:series')}</h2>
      </div>
      <form className="vod-sidebar-search" role="search" onSubmit={submit}>
        <input
          type="search"
          value={searchQuery}
          placeholder={searchLabel}
          aria-label={searchLabel}
          onChange={(event) => props.onSearchChange(event.target.value)}
        />
      </form>
      <div className="vod-sidebar-list">
        {showAll && entry(ALL_ID, type === 'movie' ? t('vod:allMovies') : t('vod:allSeries'), 'vod-sidebar-fixed')}
        {showRecent && entry(RECENT_ID, t('vod:recent'), 'vod-sidebar-fixed')}
        {groups.map((group) => {
          const open = isOpen(group.sourceId);
          return (
            <div key={group.sourceId} className="vod-sidebar-group">
              <button
                type="button"
                className="vod-sidebar-group-head"
                aria-expanded={open}
                onClick={() => toggle(group.sourceId)}
              >
                <span className="vod-sidebar-chevron" aria-hidden="true">
                  {open ? '▾' : '▸'}
                </span>
                <span className="vod-sidebar-entry-name">{group.name || t('vod:loadingSource')}</span>
                <span className="vod-sidebar-count">{group.categories.length}</span>
              </button>
              {open &&
                group.categories.map((category) =>
                  entry(category.category_id, categoryDisplayName(category.name ?? ''), 'vod-sidebar-category'),
                )}
            </div>
          );
        })}
      </div>
    </nav>
  );
}
