// The channel manager of one category: enable, rename, reorder and filter
// words out of names, on a working copy written in one save.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useModalDialog } from '../../common/useModalDialog';
import { useRowReorder } from '../../common/useRowReorder';
import { displayName, type ChannelRow, type ChannelSortMode } from '../channelOrder';
import {
  aliasFromInput, channelLabel, channelWorkingList, compareNames, LINK_KEY_PREFIX, loadChannelManager, ownerIdOf, saveChannelManager,
} from './managerData';
import { intoPositions, ManagerDialog, RenameField, saveFailureText, saveThenClose, swapWithNeighbour, toFront } from './managerParts';
import '../collections/collections.css';
import './managers.css';

export interface ChannelManagerProps {
  /** A category id, or `link:` and a link id. */
  categoryId: string;
  categoryName: string;
  /** The owner: a source id, or `playlist:` and a playlist id. */
  sourceId: string;
  onClose(): void;
  onChange?: () => unknown;
  sortOrder?: ChannelSortMode;
}

const keyOf = (channel: ChannelRow) => channel.stream_id;

export function ChannelManager({ categoryId, categoryName, sourceId, onClose, onChange, sortOrder = 'number' }: ChannelManagerProps) {
  const { t } = useTranslation();
  const modal = useModalDialog();
  const isLink = categoryId.startsWith(LINK_KEY_PREFIX);
  const [list, setList] = useState<ChannelRow[] | null>(null);
  const [words, setWords] = useState<string[]>([]);
  const [pending, setPending] = useState<Map<string, string | null>>(new Map());
  const [dirty, setDirty] = useState(false);
  const [orderChanged, setOrderChanged] = useState(false);
  const [saving, setSaving] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const [hideDisabled, setHideDisabled] = useState(false);
  const [search, setSearch] = useState('');
  const [wordsOpen, setWordsOpen] = useState(false);
  const [newWord, setNewWord] = useState('');

  useEffect(() => {
    let live = true;
    loadChannelManager(categoryId, sourceId).then((data) => {
      if (!live) return;
      setList(channelWorkingList(data.channels, data.placedIds, sortOrder));
      setWords(data.filterWords);
    }, () => live && setList([]));
    return () => {
      live = false;
    };
  }, [categoryId, sourceId, sortOrder]);

  const query = search.trim().toLowerCase();
  const visible = useMemo(() => (list ?? []).filter((c) => {
    if (hideDisabled && c.enabled === false) return false;
    if (query === '') return true;
    return String(c.name ?? '').toLowerCase().includes(query) || String(c.alias ?? '').toLowerCase().includes(query);
  }), [list, hideDisabled, query]);

  const edit = (next: ChannelRow[], reordered = false) => {
    setList(next);
    setDirty(true);
    if (reordered) setOrderChanged(true);
  };
  const reorder = (next: ChannelRow[]) => edit(next.map((c, index) => ({ ...c, display_order: index })), true);
  const { rowProps } = useRowReorder(visible, (next) => list !== null && reorder(intoPositions(list, keyOf, next)));

  const setAlias = (channel: ChannelRow, alias: string | null) => {
    setPending((current) => new Map(current).set(channel.stream_id, alias));
    edit((list ?? []).map((c) => (c.stream_id === channel.stream_id ? { ...c, alias } : c)));
  };
  const setEnabled = (match: (c: ChannelRow) => boolean, enabled: boolean) =>
    edit((list ?? []).map((c) => (match(c) ? { ...c, enabled } : c)));

  const addWord = () => {
    const word = newWord.trim();
    if (word === '' || words.includes(word)) return;
    setWords([...words, word]);
    setNewWord('');
    setDirty(true);
  };

  const requestClose = () => {
    if (!dirty) onClose();
    else modal.showConfirm(t('settings:unsavedChanges'), undefined, onClose, undefined, t('settings:discardChanges'));
  };

  const save = async () => {
    if (list === null) return;
    setSaving(true);
    await saveThenClose({
      component: '[ChannelManager]',
      write: () => saveChannelManager({
        ownerId: ownerIdOf(sourceId), parentKey: categoryId, channels: list, pendingAliases: pending, orderChanged,
        filterWords: isLink ? null : words,
      }),
      onFailure: (error) => {
        modal.showError(t('common:contextMenu.error'), saveFailureText(t('settings:channelManager.errSave'), error));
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

  const total = list?.length ?? 0;
  const enabledCount = (list ?? []).filter((c) => c.enabled !== false).length;

  return (
    <ManagerDialog
      title={t('settings:channelManager.manageTitle', { name: categoryName })}
      className="channel-manager"
      dirty={dirty}
      saving={saving}
      editing={editing !== null}
      onRequestClose={requestClose}
      onSave={() => void save()}
    >
      <div className="manager-toolbar">
        <span className="manager-counter" role="status">{t('settings:channelManager.channelsVisible', { enabled: enabledCount, total })}</span>
        <button type="button" className="collections-button" onClick={() => setEnabled(() => true, true)}>✓ {t('settings:channelManager.enableAll')}</button>
        <button type="button" className="collections-button" onClick={() => setEnabled(() => true, false)}>✗ {t('settings:channelManager.disableAll')}</button>
        <button type="button" className="collections-button" title={t('settings:channelManager.sortAZHint')} disabled={total < 2}
          onClick={() => reorder([...(list ?? [])].sort((a, b) => compareNames(displayName(a), displayName(b))))}>
          🔤 {t('common:sortAZ')}
        </button>
        <button type="button" className="collections-button" aria-pressed={hideDisabled} onClick={() => setHideDisabled(!hideDisabled)}>
          {hideDisabled ? t('common:showAll') : t('settings:channelManager.hideDisabled')}
        </button>
        {!isLink && (
          <button type="button" className="collections-button" aria-expanded={wordsOpen} title={t('settings:channelManager.filterWordsTitle')}
            onClick={() => setWordsOpen(!wordsOpen)}>
            🔤 {t('settings:channelManager.filterWords')}
          </button>
        )}
        <input className="collections-input manager-search" type="search" value={search} placeholder={t('settings:channelManager.searchPlaceholder')}
          aria-label={t('settings:channelManager.searchPlaceholder')} onChange={(event) => setSearch(event.target.value)} />
      </div>
      {wordsOpen && !isLink && (
        <section className="manager-words" aria-label={t('settings:channelManager.filterWordsTitle')}>
          <p className="manager-hint">{t('settings:channelManager.filterWordsHint')}</p>
          <div className="manager-words-add">
            <input className="collections-input manager-search" value={newWord} placeholder={t('settings:channelManager.filterWordPlaceholder')}
              aria-label={t('settings:channelManager.filterWordsTitle')} onChange={(event) => setNewWord(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  addWord();
                }
              }} />
            <button type="button" className="collections-button" onClick={addWord}>{t('common:add')}</button>
          </div>
          {words.length === 0 ? (
            <p className="manager-hint">{t('settings:channelManager.noFilterWords')}</p>
          ) : (
            <ul className="manager-tags">
              {words.map((word) => (
                <li key={word} className="manager-tag">
                  "{word}"
                  <button type="button" className="collections-icon-button" aria-label={`✕ ${word}`}
                    onClick={() => {
                      setWords(words.filter((w) => w !== word));
                      setDirty(true);
                    }}>✕</button>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
      {list === null ? (
        <p className="manager-empty" role="status">{t('common:loading')}</p>
      ) : visible.length === 0 ? (
        <p className="manager-empty">{total === 0 ? t('settings:channelManager.noChannels') : t('settings:channelManager.noSearchResults')}</p>
      ) : (
        <ol className="manager-list">
          {visible.map((channel, index) => {
            const { label, original } = channelLabel(channel, isLink ? [] : words);
            const props = rowProps(index);
            const name = String(channel.name ?? '');
            return (
              <li key={channel.stream_id} {...props} className={`${props.className} manager-row${channel.enabled === false ? ' disabled' : ''}`}
                data-stream-id={channel.stream_id}>
                <span className="manager-handle" aria-hidden="true">⋮⋮</span>
                <input type="checkbox" checked={channel.enabled !== false} aria-label={label}
                  onChange={(event) => setEnabled((c) => c.stream_id === channel.stream_id, event.target.checked)} />
                {editing === channel.stream_id ? (
                  <RenameField initial={String(channel.alias || name)} label={t('settings:channelManager.nameHint')}
                    onCommit={(text) => {
                      setEditing(null);
                      setAlias(channel, aliasFromInput(text, name));
                    }}
                    onCancel={() => setEditing(null)} />
                ) : (
                  <span className="manager-name" onDoubleClick={() => setEditing(channel.stream_id)}>
                    {label}
                    {original !== null && <span className="manager-original"> ({original})</span>}
                  </span>
                )}
                <button type="button" className="collections-icon-button" title={t('settings:channelManager.editNameHint')}
                  aria-label={`${t('settings:channelManager.editNameHint')}: ${label}`} onClick={() => setEditing(channel.stream_id)}>✎</button>
                {channel.alias ? (
                  <button type="button" className="collections-icon-button" title={t('settings:channelManager.resetNameHint', { name })}
                    aria-label={t('settings:channelManager.resetNameHint', { name })} onClick={() => setAlias(channel, null)}>↺</button>
                ) : null}
                <button type="button" className="collections-icon-button" title="↑↑" aria-label={`↑↑ ${label}`} disabled={list[0] === channel}
                  onClick={() => reorder(toFront(list, keyOf, channel.stream_id))}>↑↑</button>
                <button type="button" className="collections-icon-button" title="↑" aria-label={`↑ ${label}`} disabled={index === 0}
                  onClick={() => reorder(swapWithNeighbour(list, visible, keyOf, channel.stream_id, -1))}>↑</button>
                <button type="button" className="collections-icon-button" title="↓" aria-label={`↓ ${label}`} disabled={index === visible.length - 1}
                  onClick={() => reorder(swapWithNeighbour(list, visible, keyOf, channel.stream_id, 1))}>↓</button>
              </li>
            );
          })}
        </ol>
      )}
      <modal.ModalComponent />
    </ManagerDialog>
  );
}
