// The custom group editor: the group's channels on the left (reorder, remove,
// sort), the library on the right (a tree of sources and categories, or a
// search from three characters on). Every change is written at once.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { updateCategoryAlias, updateCategoryEnabled } from '../../data/operations';
import { useModalDialog } from '../../common/useModalDialog';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { Dialog } from '../../common/Dialog';
import { channelsByIds } from '../channelLists';
import { displayName, type ChannelRow } from '../channelOrder';
import { addCategoryToPlaylist, createCategoryFolder, listPlaylistTargets } from '../playlists';
import { enabledSearchSources } from '../search/useSearch';
import type { SearchSource } from '../search/searchScope';
import { CategoryContextMenu, SourceContextMenu, type MenuPoint, type PlaylistTarget } from './ContextMenus';
import {
  addChannelsToCustomGroup, loadCustomGroupMembers, removeChannelsFromCustomGroup, renameCustomGroup, reorderCustomGroupChannels,
} from './customGroups';
import {
  lenientCategoryIds, loadCategoryChannels, loadLibraryCategories, searchLibraryChannels, type LibraryCategory,
} from './customGroupLibrary';
import { FavoriteButton } from './FavoriteButton';
import { isPinned, PINNED_CATEGORIES_KEY, togglePin } from './pins';
import { useRowReorder } from '../../common/useRowReorder';
import { ChannelLogo } from '../playlistEditor/ChannelLogo';
import './collections.css';

export interface CustomGroupManagerProps {
  groupId: string;
  groupName: string;
  onClose(): void;
}

const SEARCH_FROM = 3;
const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
const byName = (a: ChannelRow, b: ChannelRow) => collator.compare(displayName(a).trim(), displayName(b).trim());

const Logo = ChannelLogo;

interface Menu {
  kind: 'source' | 'category';
  point: MenuPoint;
  source: SearchSource;
  category?: LibraryCategory;
}

export function CustomGroupManager({ groupId, groupName, onClose }: CustomGroupManagerProps) {
  const { t } = useTranslation();
  const maxResults = useSettingsStore((s) => s.maxSearchResults) ?? 1000;
  const modal = useModalDialog();
  const [name, setName] = useState(groupName);
  const [editingName, setEditingName] = useState(false);
  const [draftName, setDraftName] = useState(groupName);
  const [members, setMembers] = useState<ChannelRow[] | null>(null);
  const [sources, setSources] = useState<SearchSource[] | null>(null);
  const [categories, setCategories] = useState<LibraryCategory[]>([]);
  const [showSource, setShowSource] = useState(false);
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<ChannelRow[] | null>(null);
  const [expandedSources, setExpandedSources] = useState<Set<string>>(new Set());
  const [expandedCategory, setExpandedCategory] = useState<string | null>(null);
  const [categoryChannels, setCategoryChannels] = useState<Map<string, ChannelRow[] | 'loading'>>(new Map());
  const [menu, setMenu] = useState<Menu | null>(null);
  const list = useRef<HTMLOListElement>(null);
  const scrollTop = useRef(0);

  useEffect(() => {
    let live = true;
    void (async () => {
      const rows = await loadCustomGroupMembers(groupId);
      const channels = await channelsByIds(rows.map((r) => r.streamId));
      if (live) setMembers(channels);
    })().catch(() => live && setMembers([]));
    void (async () => {
      const enabled = await enabledSearchSources();
      const shown = await loadLibraryCategories(enabled.map((s) => s.id));
      if (!live) return;
      setSources(enabled);
      setCategories(shown);
    })().catch(() => live && setSources([]));
    return () => {
      live = false;
    };
  }, [groupId]);

  const sourceNames = useMemo(() => new Map((sources ?? []).map((s) => [s.id, s.name ?? s.id])), [sources]);
  const categoryById = useMemo(() => new Map(categories.map((c) => [c.category_id, c])), [categories]);
  const memberIds = useMemo(() => new Set((members ?? []).map((m) => m.stream_id)), [members]);

  // Searches from three characters on, restricted to the enabled sources and categories.
  useEffect(() => {
    const text = query.trim();
    if (text.length < SEARCH_FROM || sources === null) {
      setResults(null);
      return undefined;
    }
    let live = true;
    setResults(null);
    const timer = setTimeout(() => {
      searchLibraryChannels(text, sources.map((s) => s.id), categoryById, maxResults).then(
        (found) => live && setResults(found),
        () => live && setResults([]),
      );
    }, 150);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [query, sources, categoryById, maxResults]);

  // Removals and moves keep the list where it was scrolled to.
  useLayoutEffect(() => {
    if (list.current !== null) list.current.scrollTop = scrollTop.current;
  }, [members]);
  const keepScroll = () => {
    scrollTop.current = list.current?.scrollTop ?? 0;
  };

  const writeOrder = (next: ChannelRow[]) => {
    keepScroll();
    setMembers(next);
    reorderCustomGroupChannels(groupId, next.map((c) => c.stream_id)).catch(() => undefined);
  };
  const { move, rowProps } = useRowReorder(members, writeOrder);

  const add = (channel: ChannelRow) => {
    keepScroll();
    setMembers((current) => [...(current ?? []), channel]);
    addChannelsToCustomGroup(groupId, [channel.stream_id]).catch(() =>
      setMembers((current) => (current ?? []).filter((c) => c.stream_id !== channel.stream_id)),
    );
  };

  const remove = (streamId: string) => {
    keepScroll();
    setMembers((current) => (current ?? []).filter((c) => c.stream_id !== streamId));
    removeChannelsFromCustomGroup(groupId, [streamId]).catch(() => undefined);
  };

  const toggle = (channel: ChannelRow) => (memberIds.has(channel.stream_id) ? remove(channel.stream_id) : add(channel));

  const saveName = () => {
    const trimmed = draftName.trim();
    setEditingName(false);
    if (trimmed === '' || trimmed === name) {
      setDraftName(name);
      return;
    }
    setName(trimmed);
    renameCustomGroup(groupId, trimmed).catch(() => undefined);
  };

  const loadCategory = useCallback(async (category: LibraryCategory) => {
    setCategoryChannels((current) => new Map(current).set(category.category_id, 'loading'));
    try {
      const channels = await loadCategoryChannels(category);
      setCategoryChannels((current) => new Map(current).set(category.category_id, channels));
    } catch {
      // A failed load may be tried again by expanding the category again.
      setCategoryChannels((current) => {
        const next = new Map(current);
        next.delete(category.category_id);
        return next;
      });
    }
  }, []);

  const expandCategory = (category: LibraryCategory) => {
    if (expandedCategory === category.category_id) {
      setExpandedCategory(null);
      return;
    }
    setExpandedCategory(category.category_id);
    if (!categoryChannels.has(category.category_id)) void loadCategory(category);
  };

  const pathOf = (channel: ChannelRow) => {
    const sourceName = sourceNames.get(String(channel.source_id)) ?? (channel.source_id ? String(channel.source_id) : t('customGroup:unknown'));
    const first = lenientCategoryIds(channel.category_ids)[0];
    const categoryName = first === undefined ? '—' : categoryById.get(first)?.category_name ?? first;
    return `${sourceName} → ${categoryName}`;
  };

  const channelRow = (channel: ChannelRow) => {
    const inGroup = memberIds.has(channel.stream_id);
    return (
      <li key={channel.stream_id} className="collections-pick">
        <button type="button" className={inGroup ? 'collections-pick-button in-group' : 'collections-pick-button'} onClick={() => toggle(channel)}
          aria-pressed={inGroup}>
          <span className="collections-pick-mark" aria-hidden="true">{inGroup ? '✓' : '+'}</span>
          <Logo channel={channel} />
          <span className="collections-name">{displayName(channel)}</span>
        </button>
        <FavoriteButton streamId={channel.stream_id} isFavorite={channel.is_favorite === true} />
      </li>
    );
  };

  const openMenu = (event: MouseEvent, next: Omit<Menu, 'point'>) => {
    event.preventDefault();
    setMenu({ ...next, point: { x: event.clientX, y: event.clientY } });
  };

  const loadTargets = (): Promise<PlaylistTarget[]> => listPlaylistTargets(sources ?? []);

  const searching = query.trim().length >= SEARCH_FROM;
  const grouped = useMemo(() => {
    const out = new Map<string, ChannelRow[]>();
    for (const channel of results ?? []) {
      const key = String(channel.source_id);
      out.set(key, [...(out.get(key) ?? []), channel]);
    }
    return out;
  }, [results]);

  const title = editingName ? (
    <span className="collections-title-edit">
      <input
        className="collections-input"
        autoFocus
        aria-label={t('customGroup:renameGroup')}
        value={draftName}
        onChange={(event) => setDraftName(event.target.value)}
        onBlur={saveName}
        onKeyDown={(event) => {
          if (event.key === 'Enter') saveName();
          if (event.key === 'Escape') {
            event.stopPropagation();
            event.preventDefault();
            setDraftName(name);
            setEditingName(false);
          }
        }}
      />
      <button type="button" className="collections-icon-button" aria-label="✓" onMouseDown={(event) => event.preventDefault()} onClick={saveName}>
        ✓
      </button>
    </span>
  ) : (
    <button type="button" className="collections-icon-button" title={t('customGroup:renameGroup')} aria-label={t('customGroup:renameGroup')}
      onClick={() => {
        setDraftName(name);
        setEditingName(true);
      }}>
      ✎
    </button>
  );

  return (
    <Dialog
      title={`📂 ${name}`}
      onClose={onClose}
      className="custom-group-manager"
      backdrop
      headerContent={title}
      onEscapeKeyDown={(event) => {
        if (editingName || menu !== null) event.preventDefault();
      }}
    >
      <div className="custom-group-manager-body">
        <section className="collections-pane" aria-label={t('customGroup:inGroup')}>
          <div className="collections-pane-head">
            <h3>
              {t('customGroup:inGroup')} <span className="collections-count">{members?.length ?? 0}</span>
            </h3>
            <label className="collections-check" title={t('customGroup:displaySourceTitle')}>
              <input type="checkbox" checked={showSource} onChange={(event) => setShowSource(event.target.checked)} />
              {t('customGroup:displaySource')}
            </label>
            <button type="button" className="collections-button" title={t('customGroup:sortAbcTitle')} disabled={(members?.length ?? 0) < 2}
              onClick={() => members !== null && writeOrder([...members].sort(byName))}>
              🔤 {t('customGroup:sortAbc')}
            </button>
          </div>
          {members !== null && members.length === 0 ? (
            <p className="collections-empty">{t('customGroup:clickToAdd')}</p>
          ) : (
            <ol className="collections-list" ref={list}>
              {(members ?? []).map((channel, index) => (
                <li
                  key={channel.stream_id}
                  {...rowProps(index)}
                >
                  <span className="collections-handle" aria-hidden="true">⋮⋮</span>
                  <Logo channel={channel} />
                  <span className="collections-member-text">
                    <span className="collections-name">{displayName(channel)}</span>
                    {showSource && <span className="collections-path">{pathOf(channel)}</span>}
                  </span>
                  <button type="button" className="collections-icon-button" title="↑↑" aria-label={`↑↑ ${displayName(channel)}`}
                    disabled={index === 0} onClick={() => move(index, 0)}>↑↑</button>
                  <button type="button" className="collections-icon-button" title="↓↓" aria-label={`↓↓ ${displayName(channel)}`}
                    disabled={index === members!.length - 1} onClick={() => move(index, members!.length - 1)}>↓↓</button>
                  <button type="button" className="collections-icon-button remove" title="✕" aria-label={`✕ ${displayName(channel)}`}
                    onClick={() => remove(channel.stream_id)}>✕</button>
                </li>
              ))}
            </ol>
          )}
        </section>
        <section className="collections-pane" aria-label={t('customGroup:searchPlaceholder')}>
          <input
            className="collections-input collections-search"
            type="search"
            value={query}
            placeholder={t('customGroup:searchPlaceholder')}
            aria-label={t('customGroup:searchPlaceholder')}
            onChange={(event) => setQuery(event.target.value)}
          />
          <div className="collections-tree">
            {searching ? (
              results === null ? (
                <p className="collections-empty">{t('customGroup:searching')}</p>
              ) : results.length === 0 ? (
                <p className="collections-empty">{t('customGroup:noResultsFor', { query: query.trim() })}</p>
              ) : (
                [...grouped].map(([sourceId, channels]) => (
                  <div key={sourceId} className="collections-source-group">
                    <h4>
                      {sourceNames.get(sourceId) ?? t('customGroup:unknownSource')} <span className="collections-count">{channels.length}</span>
                    </h4>
                    <ul>{channels.map(channelRow)}</ul>
                  </div>
                ))
              )
            ) : sources === null ? (
              <p className="collections-empty">{t('customGroup:loadingSources')}</p>
            ) : (
              <ul>
                {sources.map((source) => {
                  const ofSource = categories.filter((c) => c.source_id === source.id);
                  const open = expandedSources.has(source.id);
                  return (
                    <li key={source.id} className="collections-tree-source">
                      <button type="button" className="collections-tree-toggle" aria-expanded={open}
                        onContextMenu={(event) => openMenu(event, { kind: 'source', source })}
                        onClick={() => setExpandedSources((current) => {
                          const next = new Set(current);
                          if (!next.delete(source.id)) next.add(source.id);
                          return next;
                        })}>
                        <span aria-hidden="true">{open ? '▾' : '▸'}</span> {source.name ?? source.id}
                        <span className="collections-count">{t('settings:failover.catsCount', { count: ofSource.length })}</span>
                      </button>
                      {open && (
                        <ul>
                          {ofSource.map((category) => {
                            const loaded = categoryChannels.get(category.category_id);
                            const expanded = expandedCategory === category.category_id;
                            return (
                              <li key={category.category_id} className="collections-tree-category">
                                <button type="button" className="collections-tree-toggle" aria-expanded={expanded}
                                  onContextMenu={(event) => openMenu(event, { kind: 'category', source, category })}
                                  onClick={() => expandCategory(category)}>
                                  <span aria-hidden="true">{expanded ? '▾' : '▸'}</span> {category.category_name ?? category.category_id}
                                </button>
                                {expanded && (
                                  loaded === undefined || loaded === 'loading' ? (
                                    <p className="collections-empty">{t('customGroup:loading')}</p>
                                  ) : loaded.length === 0 ? (
                                    <p className="collections-empty">{t('customGroup:noChannels')}</p>
                                  ) : (
                                    <ul>{loaded.map(channelRow)}</ul>
                                  )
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
            )}
          </div>
        </section>
      </div>
      <footer className="collections-footer">
        <span className="collections-hint">{t('customGroup:footerHint')}</span>
        <button type="button" className="collections-button primary" onClick={onClose}>
          {t('common:done')}
        </button>
      </footer>
      {menu?.kind === 'source' && (
        <SourceContextMenu
          position={menu.point}
          sourceName={menu.source.name ?? menu.source.id}
          onClose={() => setMenu(null)}
          onCreateFolder={() =>
            modal.showPrompt(t('live:sidebarMenu.createCategoryFolder'), undefined, (text) => {
              const folder = text.trim();
              if (folder !== '') void createCategoryFolder(menu.source.id, folder);
            })
          }
        />
      )}
      {menu?.kind === 'category' && menu.category !== undefined && (
        <CategoryContextMenu
          position={menu.point}
          categoryName={menu.category.category_name ?? menu.category.category_id}
          sourceId={menu.source.id}
          categoryId={menu.category.category_id}
          isPinned={isPinned(PINNED_CATEGORIES_KEY, `${menu.source.id}:${menu.category.category_id}`)}
          onClose={() => setMenu(null)}
          onTogglePin={() => togglePin(PINNED_CATEGORIES_KEY, `${menu.source.id}:${menu.category!.category_id}`)}
          onRename={() => {
            const category = menu.category!;
            modal.showPrompt(t('live:renameCategoryTitle'), t('live:renameCategoryMsg'), (text) => {
              const alias = text.trim();
              if (alias === '') return;
              void updateCategoryAlias(category.category_id, alias).then(() =>
                setCategories((current) => current.map((c) => (c.category_id === category.category_id ? { ...c, category_name: alias } : c))),
              );
            }, undefined, t('live:categoryNamePlaceholder'), category.category_name ?? '');
          }}
          onHide={() => {
            const category = menu.category!;
            void updateCategoryEnabled(category.category_id, false).then(() =>
              setCategories((current) => current.filter((c) => c.category_id !== category.category_id)),
            );
          }}
          onProbe={typeof window.openChannelProbe === 'function' ? (sourceId, categoryId) => window.openChannelProbe?.(sourceId, categoryId) : undefined}
          loadTargets={loadTargets}
          onAddToPlaylist={(target) => addCategoryToPlaylist(target, menu.source.id, menu.category!.category_id)}
        />
      )}
      <modal.ModalComponent />
    </Dialog>
  );
}
