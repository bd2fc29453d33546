// The category manager of one owner (a source or a custom playlist): enable,
// rename, reorder, restore the provider's order, fold into folders and remove
// links. The rows are a working copy written in one save; folder operations
// (create, rename, delete, reorder) are written at once.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useCategorySortOrder } from '../../common/uiStore';
import { useModalDialog } from '../../common/useModalDialog';
import { useRowReorder } from '../../common/useRowReorder';
import { isCategorySortCustomized, setCategorySortCustomized } from '../categorySortOverrides';
import { createCategoryFolder, deleteCategoryFolder, removeCategoryFromPlaylist, renameCategoryFolder, reorderCategoryFolders } from '../playlists';
import { ChannelManager } from './ChannelManager';
import { FolderBulkEditor } from './FolderBulkEditor';
import {
  aliasFromInput, categoryWorkingRows, compareNames, isSourceConfigured, loadCategoryManager, loadFolders, loadProviderSource,
  ownerIdOf, rankByServerOrder, renumber, saveCategoryManager, type CategoryFolder, type CategoryRow, type ProviderSource,
} from './managerData';
import { intoPositions, ManagerDialog, RenameField, saveFailureText, saveThenClose, swapWithNeighbour, toFront } from './managerParts';
import '../collections/collections.css';
import './managers.css';

export interface CategoryManagerProps {
  /** The owner: a source id, or a playlist id with or without `playlist:`. */
  sourceId: string;
  sourceName: string;
  onClose(): void;
  onChange?: () => unknown;
  /** Opens the create-folder dialog at once. */
  initialCreateFolder?: boolean;
  /** Opens the bulk editor of this folder at once. */
  initialBulkFolder?: string;
  /** Asks the provider for its current category ids in order; without it "Server Order" is not offered. */
  fetchServerOrder?: (source: ProviderSource) => Promise<string[]>;
}

type SelectMode = 'off' | 'selecting' | 'ready';
const keyOf = (row: CategoryRow) => row.id;

export function CategoryManager(props: CategoryManagerProps) {
  const { sourceId, sourceName, onClose, onChange, initialCreateFolder = false, initialBulkFolder, fetchServerOrder } = props;
  const { t } = useTranslation();
  const modal = useModalDialog();
  const ownerId = ownerIdOf(sourceId);
  const sortSetting = useCategorySortOrder();
  const [customized, setCustomized] = useState(() => isCategorySortCustomized(ownerId));
  const locked = sortSetting === 'alphabetical' && !customized;
  const [rows, setRows] = useState<CategoryRow[] | null>(null);
  const [folders, setFolders] = useState<CategoryFolder[]>([]);
  const [pending, setPending] = useState<Map<string, string | null>>(new Map());
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [fetching, setFetching] = useState(false);
  const [source, setSource] = useState<ProviderSource | null>(null);
  const [search, setSearch] = useState('');
  const [hideUnselected, setHideUnselected] = useState(false);
  const [selectMode, setSelectMode] = useState<SelectMode>('off');
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [editing, setEditing] = useState<string | null>(null);
  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  const [bulkFolder, setBulkFolder] = useState<string | null>(initialBulkFolder ?? null);
  const [channelsOf, setChannelsOf] = useState<CategoryRow | null>(null);
  const openedForFolder = useRef(initialCreateFolder || initialBulkFolder !== undefined);
  const dirtyRef = useRef(false);
  dirtyRef.current = dirty;

  const reload = async () => {
    const data = await loadCategoryManager(ownerId);
    setRows(categoryWorkingRows(data, new Map(), sortSetting === 'alphabetical' && !isCategorySortCustomized(ownerId)));
    setFolders(data.folders);
  };
  useEffect(() => {
    reload().catch(() => setRows([]));
    void loadProviderSource(ownerId).then(setSource);
    // The rows are built once per opening; later edits live in the working copy.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ownerId]);
  const refreshFolders = () => loadFolders(ownerId).then(setFolders, () => undefined);

  const edit = (next: CategoryRow[]) => {
    setRows(next);
    setDirty(true);
  };
  const markCustomized = () => {
    if (sortSetting === 'alphabetical' && !customized) {
      setCategorySortCustomized(ownerId, true);
      setCustomized(true);
    }
  };
  const reorder = (next: CategoryRow[]) => edit(renumber(next));
  const update = (ids: ReadonlySet<string>, change: Partial<CategoryRow>) =>
    edit((rows ?? []).map((row) => (ids.has(row.id) ? { ...row, ...change } : row)));

  const folderIds = useMemo(() => new Set(folders.map((f) => f.folder_id)), [folders]);
  const inFolder = (row: CategoryRow) => row.folderId !== null && folderIds.has(row.folderId);
  const query = search.trim().toLowerCase();
  const visible = useMemo(() => (rows ?? []).filter((row) => {
    if (query !== '' && !row.name.toLowerCase().includes(query)) return false;
    if (!hideUnselected) return true;
    return selectMode === 'off' ? row.enabled : selected.has(row.id);
  }), [rows, query, hideUnselected, selectMode, selected]);

  // ------------------------------------------------------------ closing, saving
  const requestClose = () => {
    if (!dirtyRef.current) onClose();
    else modal.showConfirm(t('settings:unsavedChanges'), undefined, onClose, undefined, t('settings:discardChanges'));
  };

  const save = async () => {
    if (rows === null) return;
    setSaving(true);
    await saveThenClose({
      component: '[CategoryManager]',
      write: () => saveCategoryManager(rows, pending),
      onFailure: (error) => {
        modal.showError(t('common:contextMenu.error'), saveFailureText(t('settings:categoryManager.errSave'), error));
        setSaving(false);
      },
      onSaved: () => {
        setPending(new Map());
        setDirty(false);
      },
      onChange,
      onClose,
    });
  };

  const closeBulkEditor = () => {
    setBulkFolder(null);
    if (!openedForFolder.current) return;
    if (dirtyRef.current) void save();
    else onClose();
  };

  // ------------------------------------------------------------------ actions
  const createFolder = () =>
    modal.showPrompt(
      t('settings:categoryManager.createNewFolder'),
      `${t('settings:categoryManager.enterFolderNamePre')}${sourceName}${t('settings:categoryManager.enterFolderNamePost')}`,
      (text) => {
        const name = text.trim();
        if (name === '') {
          if (openedForFolder.current && !dirtyRef.current) onClose();
          return;
        }
        void createCategoryFolder(ownerId, name).then(async (id) => {
          await refreshFolders();
          setBulkFolder(id);
        });
      },
      () => {
        if (openedForFolder.current && !dirtyRef.current) onClose();
      },
      t('settings:categoryManager.folderNamePlaceholder'),
    );
  const createOnOpen = useRef(initialCreateFolder);
  useEffect(() => {
    if (!createOnOpen.current) return;
    createOnOpen.current = false;
    createFolder();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const serverOrder = async () => {
    if (source === null || fetchServerOrder === undefined || rows === null) return;
    setFetching(true);
    try {
      const order = await fetchServerOrder(source);
      markCustomized();
      edit(rankByServerOrder(rows, order));
    } catch (error) {
      modal.showError(t('common:contextMenu.error'), t('settings:categoryManager.serverOrderFailed', { detail: error instanceof Error ? error.message : String(error) }));
    } finally {
      setFetching(false);
    }
  };

  const selectAll = (on: boolean) => {
    if (selectMode === 'off') {
      update(new Set(visible.filter((r) => r.type === 'native').map((r) => r.id)), { enabled: on });
      return;
    }
    const open = visible.filter((r) => !(inFolder(r) && collapsed.has(r.folderId as string)));
    setSelected(on ? new Set(open.map((r) => r.id)) : new Set());
  };

  const cycleSelect = () => {
    if (selectMode === 'off') {
      setSelected(new Set());
      setSelectMode('selecting');
    } else if (selectMode === 'selecting') {
      setSelectMode(selected.size > 0 ? 'ready' : 'off');
    } else {
      const all = rows ?? [];
      reorder([...all.filter((r) => selected.has(r.id)), ...all.filter((r) => !selected.has(r.id))]);
      setSelectMode('off');
      setSelected(new Set());
    }
  };

  const rename = (row: CategoryRow, text: string) => {
    const alias = aliasFromInput(text, row.sourceName);
    setPending((current) => new Map(current).set(row.id, alias));
    update(new Set([row.id]), { aliasName: alias, name: alias ?? row.sourceName });
  };

  const removeLink = (row: CategoryRow) =>
    modal.showConfirm(t('common:delete'), t('settings:categoryManager.confirmDeleteLink'), async () => {
      await removeCategoryFromPlaylist(row.linkId as number);
      setRows((current) => (current ?? []).filter((r) => r.id !== row.id));
      await onChange?.();
    }, undefined, t('common:delete'));

  const moveFolder = (index: number, step: -1 | 1) => {
    const next = [...folders];
    const other = index + step;
    if (other < 0 || other >= next.length) return;
    [next[index], next[other]] = [next[other], next[index]];
    writeFolderOrder(next);
  };
  const writeFolderOrder = (next: CategoryFolder[]) => {
    setFolders(next.map((f, i) => ({ ...f, display_order: i })));
    reorderCategoryFolders(next.map((f, i) => ({ folderId: f.folder_id, displayOrder: i }))).catch(() => undefined);
  };
  const folderReorder = useRowReorder(folders, writeFolderOrder);

  const renameFolder = (folder: CategoryFolder) =>
    modal.showPrompt(t('settings:categoryManager.renameFolderTitle'),
      `${t('settings:categoryManager.enterNewFolderNamePre')}${folder.name}${t('settings:categoryManager.enterNewFolderNamePost')}`,
      (text) => {
        const name = text.trim();
        if (name === '' || name === folder.name) return;
        void renameCategoryFolder(folder.folder_id, name).then(refreshFolders);
      }, undefined, t('settings:categoryManager.folderNamePlaceholder'), folder.name, t('settings:categoryManager.saveName'));

  const deleteFolder = (folder: CategoryFolder) =>
    modal.showConfirm(t('settings:categoryManager.deleteFolderTitle'),
      `${t('settings:categoryManager.deleteFolderConfirmPre')}${t('settings:categoryManager.deleteFolderConfirmName', { name: folder.name })}${t('settings:categoryManager.deleteFolderConfirmPost')}\n\n${t('settings:categoryManager.deleteFolderSub')}`,
      async () => {
        await deleteCategoryFolder(folder.folder_id);
        setRows((current) => (current ?? []).map((r) => (r.folderId === folder.folder_id ? { ...r, folderId: null } : r)));
        await refreshFolders();
      }, undefined, t('common:delete'));

  // -------------------------------------------------------------------- rows
  const { rowProps } = useRowReorder(visible, (next) => rows !== null && reorder(intoPositions(rows, keyOf, next)));
  const rowControlsOff = selectMode === 'selecting';

  const renderRow = (row: CategoryRow) => {
    const index = visible.indexOf(row);
    const drag = locked || rowControlsOff ? { className: 'collections-member', tabIndex: 0 } : rowProps(index);
    const isSelected = selected.has(row.id);
    const all = rows ?? [];
    return (
      <li key={row.id} {...drag}
        className={`${drag.className} manager-row${row.enabled ? '' : ' disabled'}${isSelected ? ' selected' : ''}`}
        data-category-id={row.id} aria-selected={selectMode === 'off' ? undefined : isSelected}
        onClick={selectMode === 'selecting' ? () => setSelected((current) => {
          const next = new Set(current);
          if (!next.delete(row.id)) next.add(row.id);
          return next;
        }) : undefined}>
        {!locked && <span className="manager-handle" aria-hidden="true">⋮⋮</span>}
        {row.type === 'native' ? (
          <input type="checkbox" checked={row.enabled} aria-label={row.name} disabled={rowControlsOff}
            onChange={(event) => update(new Set([row.id]), { enabled: event.target.checked })} />
        ) : <span className="manager-check-space" aria-hidden="true" />}
        {editing === row.id ? (
          <RenameField initial={row.aliasName ?? row.sourceName} label={t('settings:categoryManager.nameHint')}
            onCommit={(text) => {
              setEditing(null);
              rename(row, text);
            }}
            onCancel={() => setEditing(null)} />
        ) : (
          <span className="manager-name" onDoubleClick={rowControlsOff ? undefined : () => setEditing(row.id)}>
            {row.type === 'link' ? `🔗 ${row.name}` : row.name}
            {row.aliasName !== null && <span className="manager-original"> ({row.sourceName})</span>}
          </span>
        )}
        <button type="button" className="collections-icon-button" disabled={rowControlsOff} title={t('settings:categoryManager.editNameHint')}
          aria-label={`${t('settings:categoryManager.editNameHint')}: ${row.name}`} onClick={() => setEditing(row.id)}>✎</button>
        {row.aliasName !== null && (
          <button type="button" className="collections-icon-button" disabled={rowControlsOff}
            title={t('settings:categoryManager.resetNameHint', { name: row.sourceName })}
            aria-label={t('settings:categoryManager.resetNameHint', { name: row.sourceName })} onClick={() => rename(row, '')}>↺</button>
        )}
        {folders.length > 0 && (
          <select className="manager-folder-select" value={inFolder(row) ? (row.folderId as string) : ''} disabled={rowControlsOff}
            title={t('settings:categoryManager.assignFolderHint')} aria-label={`${t('settings:categoryManager.assignFolderHint')}: ${row.name}`}
            onChange={(event) => update(new Set([row.id]), { folderId: event.target.value === '' ? null : event.target.value })}>
            <option value="">📁 {t('settings:categoryManager.rootLevel')}</option>
            {folders.map((f) => <option key={f.folder_id} value={f.folder_id}>📁 {f.name}</option>)}
          </select>
        )}
        <button type="button" className="collections-button" disabled={rowControlsOff} title={t('settings:categoryManager.manageChannelsHint')}
          aria-label={`${t('settings:categoryManager.channels')}: ${row.name}`} onClick={() => setChannelsOf(row)}>📺 {t('settings:categoryManager.channels')}</button>
        {!locked && (
          <>
            <button type="button" className="collections-icon-button" disabled={rowControlsOff || all[0]?.id === row.id} aria-label={`↑↑ ${row.name}`}
              title="↑↑" onClick={() => reorder(toFront(all, keyOf, row.id))}>↑↑</button>
            <button type="button" className="collections-icon-button" disabled={rowControlsOff || all[0]?.id === row.id} aria-label={`↑ ${row.name}`}
              title="↑" onClick={() => reorder(swapWithNeighbour(all, all, keyOf, row.id, -1))}>↑</button>
            <button type="button" className="collections-icon-button" disabled={rowControlsOff || all[all.length - 1]?.id === row.id}
              aria-label={`↓ ${row.name}`} title="↓" onClick={() => reorder(swapWithNeighbour(all, all, keyOf, row.id, 1))}>↓</button>
          </>
        )}
        {row.type === 'link' && (
          <button type="button" className="collections-icon-button danger" disabled={rowControlsOff} title={t('settings:categoryManager.removeLinkHint')}
            aria-label={`${t('settings:categoryManager.removeLinkHint')}: ${row.name}`} onClick={() => removeLink(row)}>✕</button>
        )}
      </li>
    );
  };

  const total = (rows ?? []).filter((r) => r.type === 'native').length;
  const enabledCount = (rows ?? []).filter((r) => r.type === 'native' && r.enabled).length;
  const bulk = bulkFolder === null ? undefined : folders.find((f) => f.folder_id === bulkFolder);
  const rootRows = (rows ?? []).filter((r) => !inFolder(r));

  return (
    <ManagerDialog
      title={t('settings:categoryManager.manageTitle', { name: sourceName })}
      className="category-manager"
      dirty={dirty}
      saving={saving}
      editing={editing !== null}
      onRequestClose={requestClose}
      onSave={() => void save()}
    >
      <div className="manager-toolbar">
        <span className="manager-counter" role="status">
          {t('settings:categoryManager.categoriesEnabled', { enabled: enabledCount, total })}{' '}
          {t('settings:categoryManager.orderLabel', { order: locked ? t('common:alphabetical') : t('common:default') })}
        </span>
        {sortSetting === 'alphabetical' && (customized ? (
          <button type="button" className="collections-button" title={t('settings:categoryManager.resetOrderHint')} onClick={() => {
            setCategorySortCustomized(ownerId, false);
            setCustomized(false);
            setRows((current) => renumber([...(current ?? [])].sort((a, b) => compareNames(a.name, b.name))));
          }}>{t('settings:categoryManager.resetToAlphabetical')}</button>
        ) : (
          <button type="button" className="collections-button" title={t('settings:categoryManager.unlockOrderHint')} onClick={() => {
            markCustomized();
            setDirty(true);
          }}>{t('settings:categoryManager.customizeOrder')}</button>
        ))}
      </div>
      <div className="manager-toolbar">
        <button type="button" className="collections-button" onClick={() => selectAll(true)}>✓ {t('common:selectAll')}</button>
        <button type="button" className="collections-button" onClick={() => selectAll(false)}>✗ {t('common:selectNone')}</button>
        <button type="button" className="collections-button" title={t('settings:categoryManager.sortAZHint')} disabled={(rows?.length ?? 0) < 2}
          onClick={() => {
            markCustomized();
            reorder([...(rows ?? [])].sort((a, b) => compareNames(a.name, b.name)));
          }}>🔤 {t('common:sortAZ')}</button>
        {fetchServerOrder !== undefined && isSourceConfigured(source) && (
          <button type="button" className="collections-button" title={t('settings:categoryManager.serverOrderHint')} disabled={fetching}
            aria-busy={fetching} onClick={() => void serverOrder()}>{fetching ? '⏳' : '🛰'} {t('settings:categoryManager.serverOrder')}</button>
        )}
        <button type="button" className="collections-button" aria-pressed={hideUnselected} onClick={() => setHideUnselected(!hideUnselected)}>
          {hideUnselected ? t('common:showAll') : t('settings:categoryManager.hideUnselected')}
        </button>
        <button type="button" className="collections-button" onClick={cycleSelect}>
          {selectMode === 'off' ? `⇈ ${t('settings:categoryManager.multiSelect')}`
            : selectMode === 'selecting' ? `✓ ${t('settings:categoryManager.doneSelecting', { count: selected.size })}`
              : `⇈ ${t('settings:categoryManager.moveSelectedTop')}`}
        </button>
        {selectMode !== 'off' && (
          <button type="button" className="collections-button" onClick={() => {
            setSelectMode('off');
            setSelected(new Set());
          }}>{t('common:cancel')}</button>
        )}
        <button type="button" className="collections-button" title={t('settings:categoryManager.createFolderHint')} onClick={createFolder}>
          📁 {t('settings:categoryManager.createFolder')}
        </button>
        <input className="collections-input manager-search" type="search" value={search} placeholder={t('settings:categoryManager.searchPlaceholder')}
          aria-label={t('settings:categoryManager.searchPlaceholder')} onChange={(event) => setSearch(event.target.value)} />
      </div>
      {rows === null ? (
        <p className="manager-empty" role="status">{t('common:loading')}</p>
      ) : folders.length === 0 ? (
        <ol className="manager-list">{visible.map(renderRow)}</ol>
      ) : (
        <div className="manager-folders">
          {folders.map((folder, index) => {
            const members = visible.filter((r) => r.folderId === folder.folder_id);
            const count = (rows ?? []).filter((r) => r.folderId === folder.folder_id).length;
            const open = !collapsed.has(folder.folder_id);
            const drag = folderReorder.rowProps(index);
            return (
              <section key={folder.folder_id} className="manager-folder" data-folder-id={folder.folder_id} aria-label={folder.name}
                draggable={drag.draggable} onDragOver={drag.onDragOver} onDrop={drag.onDrop} onDragEnd={drag.onDragEnd}
                // A category row dragged inside the card is not the card.
                onDragStart={(event) => event.target === event.currentTarget && drag.onDragStart()}>
                <header className="manager-folder-head">
                  <button type="button" className="manager-folder-toggle" aria-expanded={open} onClick={() => setCollapsed((current) => {
                    const next = new Set(current);
                    if (!next.delete(folder.folder_id)) next.add(folder.folder_id);
                    return next;
                  })}>
                    <span aria-hidden="true">{open ? '▾' : '▸'}</span> 📁 {folder.name}{' '}
                    <span className="manager-count">{t('settings:categoryManager.folderCategoriesCount', { count })}</span>
                  </button>
                  <button type="button" className="collections-icon-button" disabled={index === 0} title={t('settings:categoryManager.moveFolderUp')}
                    aria-label={`${t('settings:categoryManager.moveFolderUp')}: ${folder.name}`} onClick={() => moveFolder(index, -1)}>↑</button>
                  <button type="button" className="collections-icon-button" disabled={index === folders.length - 1} title={t('settings:categoryManager.moveFolderDown')}
                    aria-label={`${t('settings:categoryManager.moveFolderDown')}: ${folder.name}`} onClick={() => moveFolder(index, 1)}>↓</button>
                  <button type="button" className="collections-button" title={t('settings:categoryManager.bulkAddRemoveHint')}
                    aria-label={`${t('settings:categoryManager.bulkAddRemove')}: ${folder.name}`} onClick={() => setBulkFolder(folder.folder_id)}>
                    ⇄ {t('settings:categoryManager.bulkAddRemove')}
                  </button>
                  <button type="button" className="collections-icon-button" title={t('settings:categoryManager.renameFolderHint')}
                    aria-label={`${t('settings:categoryManager.renameFolderHint')}: ${folder.name}`} onClick={() => renameFolder(folder)}>✎</button>
                  <button type="button" className="collections-icon-button danger" title={t('settings:categoryManager.deleteFolderHint')}
                    aria-label={`${t('settings:categoryManager.deleteFolderHint')}: ${folder.name}`} onClick={() => deleteFolder(folder)}>🗑</button>
                </header>
                {open && (count === 0 ? (
                  <p className="manager-empty">{t('settings:categoryManager.folderEmpty')}</p>
                ) : (
                  <ol className="manager-list">{members.map(renderRow)}</ol>
                ))}
              </section>
            );
          })}
          <section className="manager-folder root" aria-label={t('settings:categoryManager.rootCategories')}>
            <header className="manager-folder-head"><h3>{t('settings:categoryManager.rootCategories')}</h3></header>
            <ol className="manager-list">{visible.filter((r) => !inFolder(r)).map(renderRow)}</ol>
          </section>
        </div>
      )}
      {bulk !== undefined && (
        <FolderBulkEditor
          folderName={bulk.name}
          inFolder={(rows ?? []).filter((r) => r.folderId === bulk.folder_id)}
          atRoot={rootRows}
          onMove={(ids, toFolder) => update(new Set(ids), { folderId: toFolder ? bulk.folder_id : null })}
          onReorder={(next) => rows !== null && reorder(intoPositions(rows, keyOf, next))}
          onClose={closeBulkEditor}
        />
      )}
      {channelsOf !== null && (
        <ChannelManager categoryId={channelsOf.id} categoryName={channelsOf.name} sourceId={ownerId}
          onClose={() => setChannelsOf(null)} onChange={onChange} />
      )}
      <modal.ModalComponent />
    </ManagerDialog>
  );
}
