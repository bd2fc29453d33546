// The Playlists entry of the movies and series screens: the user's playlists
// as cards (newest watched first), and one playlist opened with its items,
// its play buttons and choices. Items whose source went away are hidden and
// counted; all items are refreshed against the library while this shows.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { formatClock } from '../common/format';
import { useModalDialog } from '../common/useModalDialog';
import { enabledSourceIds } from '../live';
import {
  isPlaylistItemHidden,
  LOCAL_SOURCE_ID,
  PlaylistItemRow,
  usePlaylistItemProgress,
  useVodPlaylistsStore,
  type ShownProgress,
  type VodPlaylist,
  type VodPlaylistItem,
} from '../vodPlaylists';
import { useResolvedPlaylistItems } from './playlistEntries';
import './playlists.css';

export interface PlaylistsViewProps {
  onPlayPlaylistItem(item: VodPlaylistItem, playlist: VodPlaylist, shuffle: boolean): void;
  sourceNames: ReadonlyMap<string, string>;
}

function useEnabledSources(): ReadonlySet<string> | null {
  const [enabled, setEnabled] = useState<ReadonlySet<string> | null>(null);
  useEffect(() => {
    let live = true;
    void enabledSourceIds().then((ids) => live && setEnabled(new Set(ids)), () => live && setEnabled(new Set()));
    return () => {
      live = false;
    };
  }, []);
  return enabled;
}

/** Playlists by their newest watched item, those never watched last. */
export function playlistsByLastWatched(playlists: readonly VodPlaylist[], progress: ReadonlyMap<string, ShownProgress>): VodPlaylist[] {
  const newest = (playlist: VodPlaylist) => Math.max(0, ...playlist.items.map((item) => progress.get(item.id)?.watchedAt ?? 0));
  return [...playlists].sort((a, b) => newest(b) - newest(a));
}

export function PlaylistsView({ onPlayPlaylistItem, sourceNames }: PlaylistsViewProps) {
  const { t } = useTranslation();
  const playlists = useVodPlaylistsStore((s) => s.playlists);
  const allItems = useMemo(() => playlists.flatMap((p) => p.items), [playlists]);
  // Refreshing writes the results back to the store, which the cards then show.
  useResolvedPlaylistItems(allItems);
  const progress = usePlaylistItemProgress(allItems);
  const enabled = useEnabledSources();
  const [openId, setOpenId] = useState<string | null>(null);
  const modal = useModalDialog();
  const scroller = useRef<HTMLDivElement>(null);
  const opened = playlists.find((p) => p.id === openId) ?? null;
  const hidden = (item: VodPlaylistItem) => enabled !== null && isPlaylistItemHidden(item, enabled);

  const create = () =>
    modal.showPrompt(
      t('vod:createNewPlaylist'),
      undefined,
      (name) => setOpenId(useVodPlaylistsStore.getState().createPlaylist(name).id),
      undefined,
      t('vod:playlistNamePlaceholder'),
      `${t('vod:playlists')} ${playlists.length + 1}`,
      t('vod:createPlaylist'),
    );
  const onKeyDown = (event: KeyboardEvent) => {
    const by = { ArrowDown: 200, ArrowUp: -200, PageDown: 500, PageUp: -500 }[event.key];
    if (by === undefined || !(event.target instanceof HTMLElement) || event.target.closest('input, select, textarea')) return;
    event.preventDefault();
    scroller.current?.scrollBy({ top: by });
  };

  return (
    <section className="vod-browse playlists-view" aria-label={t('vod:playlists')}>
      <header className="vod-browse-toolbar">
        <div className="vod-browse-heading">
          {opened !== null && (
            <button type="button" className="playlists-back" onClick={() => setOpenId(null)} aria-label={t('vod:back')} title={t('vod:back')}>
              ‹
            </button>
          )}
          <h2>{opened?.name ?? t('vod:playlists')}</h2>
        </div>
        {opened === null && (
          <button type="button" className="playlists-create" onClick={create}>
            ＋ {t('vod:createPlaylist')}
          </button>
        )}
      </header>
      <div className="vod-browse-body">
        <div className="vod-browse-scroll playlists-scroll" ref={scroller} tabIndex={-1} onKeyDown={onKeyDown}>
          {opened !== null ? (
            <PlaylistDetail playlist={opened} progress={progress} hidden={hidden} sourceNames={sourceNames} onPlay={onPlayPlaylistItem} />
          ) : playlists.length === 0 ? (
            <div className="playlists-empty">
              <h3>{t('vod:noPlaylistsFound')}</h3>
              <p className="playlists-empty-text">{t('vod:createFirstPlaylist')}</p>
              <button type="button" className="playlists-create" onClick={create}>
                ＋ {t('vod:createPlaylist')}
              </button>
            </div>
          ) : (
            <ul className="playlist-cards">
              {playlistsByLastWatched(playlists, progress).map((playlist) => (
                <PlaylistCard
                  key={playlist.id}
                  playlist={playlist}
                  progress={progress}
                  hidden={hidden}
                  onOpen={() => setOpenId(playlist.id)}
                  onDelete={() =>
                    modal.showConfirm(t('vod:deletePlaylist'), t('vod:deletePlaylistConfirm'), () =>
                      useVodPlaylistsStore.getState().deletePlaylist(playlist.id),
                    )
                  }
                />
              ))}
            </ul>
          )}
        </div>
      </div>
      <modal.ModalComponent />
    </section>
  );
}

function PlaylistCard(props: {
  playlist: VodPlaylist;
  progress: ReadonlyMap<string, ShownProgress>;
  hidden(item: VodPlaylistItem): boolean;
  onOpen(): void;
  onDelete(): void;
}) {
  const { t } = useTranslation();
  const { playlist, progress } = props;
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState(playlist.name);
  const visible = playlist.items.filter((item) => !props.hidden(item));
  const posters = [...new Set((visible.length > 0 ? visible : playlist.items).map((i) => i.poster).filter((p): p is string => !!p))].slice(0, 4);
  const watched = visible.filter((item) => progress.get(item.id)?.completed === true).length;
  const last = visible.reduce<{ item: VodPlaylistItem; at: number } | null>((best, item) => {
    const at = progress.get(item.id)?.watchedAt ?? 0;
    return at > 0 && (best === null || at > best.at) ? { item, at } : best;
  }, null);
  const lastProgress = last === null ? undefined : progress.get(last.item.id);
  const save = () => {
    setEditing(false);
    if (name.trim() !== '') useVodPlaylistsStore.getState().renamePlaylist(playlist.id, name);
    else setName(playlist.name);
  };
  return (
    <li className="playlist-card" data-playlist-id={playlist.id}>
      <button type="button" className="playlist-card-art" onClick={props.onOpen} aria-label={playlist.name}>
        <span className={`playlist-card-posters count-${posters.length}`}>
          {posters.map((poster) => (
            <img key={poster} src={poster} alt="" loading="lazy" />
          ))}
        </span>
        {posters.length === 0 && (
          <span className="playlist-card-empty-art" aria-hidden="true">
            ☰
          </span>
        )}
        {visible.length > 0 && <span className="playlist-card-badge">{t('vod:watchedCount', { count: watched, total: visible.length })}</span>}
      </button>
      <div className="playlist-card-text">
        {editing ? (
          <input
            className="playlist-card-name-input"
            value={name}
            autoFocus
            aria-label={t('vod:renamePlaylist')}
            onChange={(event) => setName(event.target.value)}
            onBlur={save}
            onKeyDown={(event) => event.key === 'Enter' && save()}
          />
        ) : (
          <button type="button" className="playlist-card-name" onClick={props.onOpen}>
            {playlist.name}
          </button>
        )}
        <span className="playlist-card-count">{t('vod:itemCount', { count: playlist.items.length })}</span>
        {last !== null && (
          <span className="playlist-card-last">
            {lastProgress !== undefined && !lastProgress.completed && lastProgress.progressSeconds > 10 && (
              <span className="playlist-item-resume">{t('vod:resumeFrom', { time: formatClock(lastProgress.progressSeconds) })} · </span>
            )}
            {t('vod:lastWatched')}: {last.item.title}
          </span>
        )}
        <div className="playlist-card-actions">
          <button type="button" title={t('vod:renamePlaylist')} onClick={() => setEditing(true)}>{t('common:rename')}</button>
          <button type="button" className="danger" title={t('vod:deletePlaylist')} onClick={props.onDelete}>{t('common:delete')}</button>
        </div>
      </div>
    </li>
  );
}

function PlaylistDetail(props: {
  playlist: VodPlaylist;
  progress: ReadonlyMap<string, ShownProgress>;
  hidden(item: VodPlaylistItem): boolean;
  sourceNames: ReadonlyMap<string, string>;
  onPlay(item: VodPlaylistItem, playlist: VodPlaylist, shuffle: boolean): void;
}) {
  const { t } = useTranslation();
  const { playlist, progress } = props;
  const store = useVodPlaylistsStore();
  const undoCount = store.randomizeHistory[playlist.id]?.length ?? 0;
  const [showHidden, setShowHidden] = useState(false);
  const [dragging, setDragging] = useState<string | null>(null);
  const modal = useModalDialog();
  const hiddenItems = playlist.items.filter(props.hidden);
  const visible = playlist.items.filter((item) => !props.hidden(item));
  const shown = showHidden ? playlist.items : visible;
  // Moves go by the full list, so hidden items keep their places.
  const moveTo = (itemId: string, targetId: string) => {
    const from = playlist.items.findIndex((i) => i.id === itemId);
    const to = playlist.items.findIndex((i) => i.id === targetId);
    if (from >= 0 && to >= 0) store.reorderPlaylistItems(playlist.id, from, to);
  };
  const step = (index: number, by: -1 | 1) => {
    const target = shown[index + by];
    if (target !== undefined) moveTo(shown[index].id, target.id);
  };
  const sourceNameOf = (item: VodPlaylistItem) =>
    item.sourceId === LOCAL_SOURCE_ID ? item.sourceName : (props.sourceNames.get(item.sourceId ?? '') || item.sourceName);

  return (
    <div className="playlist-detail" data-playlist-id={playlist.id}>
      <div className="playlist-detail-toolbar">
        <button type="button" className="primary" disabled={visible.length === 0} onClick={() => props.onPlay(visible[0], playlist, false)}>
          ▶ {t('vod:playSequential')}
        </button>
        <button
          type="button"
          disabled={visible.length === 0}
          onClick={() => props.onPlay(visible[Math.floor(Math.random() * visible.length)], playlist, true)}
        >
          🔀 {t('vod:playRandom')}
        </button>
        <button type="button" disabled={playlist.items.length < 2} onClick={() => store.randomizePlaylistItems(playlist.id)}>
          {t('vod:randomizePlaylist')}
        </button>
        <button type="button" className="playlist-undo" disabled={undoCount === 0} onClick={() => store.undoRandomizePlaylistItems(playlist.id)}>
          {t('vod:undoRandomize')} ({undoCount})
        </button>
        <label>
          <input type="checkbox" checked={playlist.removeAfterWatching} onChange={() => store.toggleRemoveAfterWatching(playlist.id)} />
          {t('vod:removeAfterWatching')}
        </label>
        <label>
          <input type="checkbox" checked={playlist.autoplayNext} onChange={() => store.toggleAutoplayNext(playlist.id)} />
          {t('vod:autoplayNext')}
        </label>
        <label>
          <input type="checkbox" checked={playlist.showSourceName} onChange={() => store.toggleShowSourceName(playlist.id)} />
          {t('vod:showSourceName')}
        </label>
      </div>
      {hiddenItems.length > 0 && (
        <div className="playlist-hidden-banner" role="status">
          <span>{visible.length === 0 ? t('vod:allItemsHidden') : t('vod:playlistHiddenCount', { count: hiddenItems.length })}</span>
          <button type="button" onClick={() => setShowHidden(!showHidden)}>{showHidden ? t('vod:hideHiddenItems') : t('vod:showHiddenItems')}</button>
          <button
            type="button"
            className="danger"
            onClick={() =>
              modal.showConfirm(t('vod:removeAllHidden'), t('vod:removeAllHiddenConfirm', { count: hiddenItems.length }), () =>
                store.removeItemsFromPlaylist(playlist.id, hiddenItems.map((i) => i.id)),
              )
            }
          >
            {t('vod:removeAllHidden')}
          </button>
        </div>
      )}
      {playlist.items.length === 0 && <p className="playlists-empty-text">{t('vod:createFirstPlaylist')}</p>}
      <ol className="playlist-items">
        {shown.map((item, index) => {
          const isHidden = props.hidden(item);
          return (
            <PlaylistItemRow
              key={item.id}
              item={item}
              progress={progress.get(item.id)}
              sourceName={playlist.showSourceName ? sourceNameOf(item) : undefined}
              className={`${isHidden ? 'hidden-item' : ''}${dragging === item.id ? ' dragging' : ''}`}
              badge={
                isHidden ? (
                  <span className="playlist-item-number">{item.sourceId === LOCAL_SOURCE_ID ? t('vod:unavailable') : t('vod:hiddenUnavailable')}</span>
                ) : (
                  <span className="playlist-item-number">{index + 1}</span>
                )
              }
              rowProps={{
                draggable: true,
                onDragStart: () => setDragging(item.id),
                onDragEnd: () => setDragging(null),
                onDragOver: (event: DragEvent) => event.preventDefault(),
                onDrop: () => {
                  if (dragging !== null) moveTo(dragging, item.id);
                  setDragging(null);
                },
              }}
            >
              <button type="button" aria-label={t('vod:moveUp')} title={t('vod:moveUp')} disabled={index === 0} onClick={() => step(index, -1)}>
                ↑
              </button>
              <button type="button" aria-label={t('vod:moveDown')} title={t('vod:moveDown')} disabled={index === shown.length - 1} onClick={() => step(index, 1)}>
                ↓
              </button>
              {!isHidden && (
                <button type="button" className="playlist-item-play" onClick={() => props.onPlay(item, playlist, false)}>
                  ▶ {t('vod:play')}
                </button>
              )}
              <button
                type="button"
                className="playlist-item-remove"
                aria-label={t('vod:removeFromPlaylist')}
                title={t('vod:removeFromPlaylist')}
                onClick={() => store.removeItemFromPlaylist(playlist.id, item.id)}
              >
                ×
              </button>
            </PlaylistItemRow>
          );
        })}
      </ol>
      <modal.ModalComponent />
    </div>
  );
}
