// The category column of the movies and series screen: the fixed entries,
// then one group per source with its categories, and the search box.
// Category and source names come from providers: rendered as text only.
import { useEffect, useMemo, useRef, useState, type FormEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useUIStore } from '../common/uiStore';
import { useRemoteTextField } from '../remote';
import { categoryDisplayName, type VodCategory, type VodKind } from './browse';
import { orderSourceGroups } from './gridLayout';
import { loadSourceOrder, saveCategoryOrder, saveSourceOrder } from './sidebarOrder';
import { SidebarDragHint } from './SidebarDragHint';
import { useSidebarDrag } from './useSidebarDrag';

export const ALL_ID = 'all';
export const RECENT_ID = 'recent';
export const FAVORITES_ID = 'favorites';
export const SERVER_SEARCH_ID = '__stalker_server_search__';
export const PLAYLISTS_ID = 'playlists';

export interface VodCategorySidebarProps {
  categories: readonly VodCategory[];
  selectedId: string | null;
  /** No id is the home view. */
  onSelect(id: string | null, name: string): void;
  type: VodKind;
  onBack(): void;
  searchQuery: string;
  onSearchChange(value: string): void;
  onSearchSubmit(): void;
  sourceNames: ReadonlyMap<string, string>;
  /** A right-click on a source's header. */
  onContextMenu?(event: MouseEvent, sourceId: string, sourceName: string): void;
  /** Hides the column. */
  onClose?(): void;
  /** Offers the portal server search as the first entry. */
  showServerSearch?: boolean;
}

const GROUPS_SCOPE = ' groups';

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
  const showPlaylists = useSettingsStore((s) => s.showVodPlaylists) !== false;
  const showFavorites = useSettingsStore((s) => s.showVodFavorites) !== false;
  const collapseOnStart = useSettingsStore((s) => s.collapseSourceCategoriesOnStartup) !== false;
  const hotkey = useUIStore((s) => s.sidebarDragHotkey);
  const [savedOrder, setSavedOrder] = useState<readonly string[] | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void loadSourceOrder(type).then((order) => live && setSavedOrder(order));
    return () => {
      live = false;
    };
  }, [type]);
  // A moved category shows in its new place at once, before the stored order is read back.
  const [movedCategories, setMovedCategories] = useState<ReadonlyMap<string, readonly string[]>>(new Map());
  useEffect(() => setMovedCategories(new Map()), [categories]);

  const groups = useMemo(() => {
    const bySource = new Map<string, Group>();
    for (const category of categories) {
      const sourceId = category.source_id ?? '';
      const group = bySource.get(sourceId) ?? { sourceId, name: sourceNames.get(sourceId) ?? '', categories: [] };
      group.categories.push(category);
      bySource.set(sourceId, group);
    }
    for (const group of bySource.values()) {
      const moved = movedCategories.get(group.sourceId);
      if (moved === undefined) continue;
      const rank = new Map(moved.map((id, index) => [id, index]));
      group.categories.sort((a, b) => (rank.get(a.category_id) ?? Infinity) - (rank.get(b.category_id) ?? Infinity));
    }
    // Until the user's order is read the groups wait, rather than jump from the name order to it.
    return savedOrder === undefined ? [] : orderSourceGroups([...bySource.values()], savedOrder);
  }, [categories, sourceNames, savedOrder, movedCategories]);

  const reorder = (scope: string, from: number, to: number) => {
    const list =
      scope === GROUPS_SCOPE
        ? groups.map((g) => g.sourceId)
        : (groups.find((g) => g.sourceId === scope)?.categories ?? []).map((c) => c.category_id);
    if (to < 0 || to >= list.length || from === to) return;
    const next = [...list];
    const [moved] = next.splice(from, 1);
    next.splice(to, 0, moved);
    if (scope === GROUPS_SCOPE) {
      setSavedOrder(next);
      void saveSourceOrder(type, next);
    } else {
      setMovedCategories((current) => new Map(current).set(scope, next));
      void saveCategoryOrder(next);
    }
  };
  const { itemProps } = useSidebarDrag(hotkey, reorder);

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

  const entry = (id: string | null, label: string, extraClass = '', drag?: ReturnType<typeof itemProps>) => (
    <button
      key={id ?? ' home'}
      {...drag}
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
  const remoteField = useRemoteTextField({
    label: searchLabel,
    value: searchQuery,
    setValue: props.onSearchChange,
    commit: (text) => {
      props.onSearchChange(text);
      props.onSearchSubmit();
    },
  });

  return (
    <nav className="vod-sidebar" aria-label={type === 'movie' ? t('vod:movies') : t('vod:series')}>
      <div className="vod-sidebar-head">
        <button type="button" className="vod-sidebar-back" onClick={props.onBack} aria-label={t('vod:goBack')} title={t('vod:goBack')}>
          ‹
        </button>
        <h2 className="vod-sidebar-title">{type === 'movie' ? t('vod:movies') : t('vod:series')}</h2>
        {props.onClose !== undefined && (
          <button
            type="button"
            className="vod-sidebar-hide"
            onClick={props.onClose}
            aria-label={t('vod:hideSidebar')}
            title={t('vod:hideSidebar')}
          >
            «
          </button>
        )}
      </div>
      <form className="vod-sidebar-search" role="search" onSubmit={submit}>
        <input
          type="search"
          value={searchQuery}
          placeholder={searchLabel}
          aria-label={searchLabel}
          onChange={(event) => props.onSearchChange(event.target.value)}
          onFocusCapture={remoteField.onFocusCapture}
          onBlurCapture={remoteField.onBlurCapture}
          onClickCapture={remoteField.onClickCapture}
        />
        {remoteField.modal}
      </form>
      <div className="vod-sidebar-list">
        {props.showServerSearch === true && entry(SERVER_SEARCH_ID, t('vod:stalkerServerSearchTab'), 'vod-sidebar-fixed')}
        {entry(null, t('vod:home'), 'vod-sidebar-fixed')}
        {showAll && entry(ALL_ID, type === 'movie' ? t('vod:allMovies') : t('vod:allSeries'), 'vod-sidebar-fixed')}
        {showFavorites && entry(FAVORITES_ID, t('vod:favorites'), 'vod-sidebar-fixed')}
        {showRecent && entry(RECENT_ID, t('vod:recent'), 'vod-sidebar-fixed')}
        {showPlaylists && entry(PLAYLISTS_ID, t('vod:playlists'), 'vod-sidebar-fixed')}
        {groups.map((group, groupIndex) => {
          const open = isOpen(group.sourceId);
          return (
            <div key={group.sourceId} className="vod-sidebar-group" data-source-id={group.sourceId}>
              <button
                {...itemProps(GROUPS_SCOPE, groupIndex)}
                type="button"
                className="vod-sidebar-group-head"
                aria-expanded={open}
                onClick={() => toggle(group.sourceId)}
                onContextMenu={(event) => {
                  if (props.onContextMenu === undefined || group.sourceId === '') return;
                  event.preventDefault();
                  props.onContextMenu(event, group.sourceId, group.name);
                }}
              >
                <span className="vod-sidebar-chevron" aria-hidden="true">
                  {open ? '▾' : '▸'}
                </span>
                <span className="vod-sidebar-entry-name">{group.name || t('vod:loadingSource')}</span>
                <span className="vod-sidebar-count">{group.categories.length}</span>
              </button>
              {open &&
                group.categories.map((category, index) =>
                  entry(
                    category.category_id,
                    categoryDisplayName(category.name ?? ''),
                    'vod-sidebar-category',
                    itemProps(group.sourceId, index),
                  ),
                )}
            </div>
          );
        })}
      </div>
      {groups.length > 0 && <SidebarDragHint hotkey={hotkey} />}
    </nav>
  );
}
