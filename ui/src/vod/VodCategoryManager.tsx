// The movie and series categories of one source: switch them on or off and
// put them in order. Nothing is stored until the dialog closes; then the
// whole source is written at once, and a failed write keeps the dialog open.
// Category and source names come from the provider: rendered as text only.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { categoryDisplayName, type VodKind } from './browse';
import {
  dropIndex,
  loadManagedCategories,
  moveCategory,
  moveToTop,
  saveManagedCategories,
  setEnabled,
  visibleCategories,
  type ManagedLists,
} from './categoryManager';
import './categoryManager.css';

export interface VodCategoryManagerProps {
  sourceId: string;
  sourceName: string;
  onClose(): void;
  onChange?(): void;
}

type SelectStep = 'off' | 'choosing' | 'confirm';
const KINDS: readonly VodKind[] = ['movie', 'series'];

export function VodCategoryManager({ sourceId, sourceName, onClose, onChange }: VodCategoryManagerProps) {
  const { t } = useTranslation();
  const [lists, setLists] = useState<ManagedLists | null>(null);
  const initial = useRef<string>('');
  const [kind, setKind] = useState<VodKind>('movie');
  const [search, setSearch] = useState('');
  const [hideUnselected, setHideUnselected] = useState(false);
  const [selectStep, setSelectStep] = useState<SelectStep>('off');
  const [picked, setPicked] = useState<string[]>([]);
  const [failed, setFailed] = useState(false);
  const [saving, setSaving] = useState(false);
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const rowRefs = useRef<(HTMLLIElement | null)[]>([]);

  useEffect(() => {
    let live = true;
    void loadManagedCategories(sourceId)
      .catch((): ManagedLists => ({ movie: [], series: [] }))
      .then((loaded) => {
        if (!live) return;
        initial.current = JSON.stringify(loaded);
        setLists(loaded);
      });
    return () => {
      live = false;
    };
  }, [sourceId]);

  const rows = lists?.[kind] ?? [];
  const shown = useMemo(() => visibleCategories(rows, { hideUnselected, search }), [rows, hideUnselected, search]);
  const update = (next: ManagedLists[VodKind]) => {
    setFailed(false);
    setLists((current) => (current === null ? current : { ...current, [kind]: next }));
  };
  const indexOf = (id: string) => rows.findIndex((row) => row.category_id === id);
  const typeLabel = kind === 'movie' ? t('vod:movies').toLowerCase() : t('vod:series').toLowerCase();

  const close = async () => {
    if (saving) return;
    if (lists === null || JSON.stringify(lists) === initial.current) return onClose();
    setSaving(true);
    try {
      await saveManagedCategories(lists);
    } catch {
      setFailed(true);
      setSaving(false);
      return;
    }
    onChange?.();
    onClose();
  };

  const switchKind = (next: VodKind) => {
    setKind(next);
    setSelectStep('off');
    setPicked([]);
  };
  const pressSelect = () => {
    if (selectStep === 'off') return setSelectStep('choosing');
    if (selectStep === 'choosing' && picked.length > 0) return setSelectStep('confirm');
    if (selectStep === 'confirm') update(moveToTop(rows, new Set(picked)));
    setSelectStep('off');
    setPicked([]);
  };
  const togglePicked = (id: string) =>
    setPicked((current) => (current.includes(id) ? current.filter((p) => p !== id) : [...current, id]));
  const selectLabel =
    selectStep === 'off'
      ? t('vod:selectToMoveTop')
      : selectStep === 'choosing'
        ? t('vod:doneSelecting', { count: picked.length })
        : t('vod:moveSelectedTop');

  // Pointer dragging: the row under the pointer when it is released takes the dragged row.
  const startDrag = (event: PointerEvent, index: number) => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setDragFrom(index);
  };
  const endDrag = (event: PointerEvent) => {
    if (dragFrom === null) return;
    const middles = shown.map((_, i) => {
      const box = rowRefs.current[i]?.getBoundingClientRect();
      return box === undefined ? Infinity : box.top + box.height / 2;
    });
    const target = shown[dropIndex(middles, event.clientY)];
    const from = dragFrom;
    setDragFrom(null);
    if (target !== undefined) update(moveCategory(rows, from, indexOf(target.category_id)));
  };
  const keyMove = (event: KeyboardEvent, index: number) => {
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
    event.preventDefault();
    update(moveCategory(rows, index, index + (event.key === 'ArrowUp' ? -1 : 1)));
  };

  const enabledCount = rows.filter((row) => row.enabled).length;
  return (
    <Dialog
      title={t('vod:manageVodCategories', { source: sourceName || t('vod:unknownSource') })}
      onClose={() => void close()}
      backdrop
      className="vod-category-manager"
    >
      <div className="vod-category-manager-tabs" role="tablist">
        {KINDS.map((k) => (
          <button key={k} type="button" role="tab" aria-selected={kind === k} onClick={() => switchKind(k)}>
            {k === 'movie' ? t('vod:movies') : t('vod:series')}
          </button>
        ))}
      </div>
      <div className="vod-category-manager-tools">
        <input
          type="search"
          value={search}
          placeholder={kind === 'movie' ? t('vod:searchMovieCategories') : t('vod:searchSeriesCategories')}
          aria-label={kind === 'movie' ? t('vod:searchMovieCategories') : t('vod:searchSeriesCategories')}
          onChange={(event) => setSearch(event.target.value)}
        />
        <button type="button" onClick={() => update(setEnabled(rows, new Set(shown.map((r) => r.category_id)), true))}>
          {t('vod:selectAll')}
        </button>
        <button type="button" onClick={() => update(setEnabled(rows, new Set(shown.map((r) => r.category_id)), false))}>
          {t('vod:selectNone')}
        </button>
        <button type="button" aria-pressed={hideUnselected} onClick={() => setHideUnselected((v) => !v)}>
          {hideUnselected ? t('vod:showAll') : t('vod:hideUnselected')}
        </button>
        <button type="button" className={selectStep === 'off' ? undefined : 'active'} onClick={pressSelect}>
          {selectLabel}
        </button>
      </div>
      <p className="vod-category-manager-count">
        {t('vod:categoriesEnabled', { enabled: enabledCount, total: rows.length, type: typeLabel })}
      </p>
      {failed && (
        <p className="vod-category-manager-error" role="alert">
          {t('vod:failedSave')}
        </p>
      )}
      {lists === null ? (
        <div className="vod-category-manager-state" role="status">
          <span className="vod-spinner" aria-hidden="true" />
          {t('vod:loading')}
        </div>
      ) : shown.length === 0 ? (
        <div className="vod-category-manager-state">{t('vod:noCategoriesFound')}</div>
      ) : (
        <ol className="vod-category-manager-list" onPointerUp={endDrag} onPointerCancel={() => setDragFrom(null)}>
          {shown.map((row, i) => {
            const index = indexOf(row.category_id);
            const name = categoryDisplayName(row.name);
            const choosing = selectStep !== 'off';
            return (
              <li
                key={row.category_id}
                ref={(element) => {
                  rowRefs.current[i] = element;
                }}
                className={`vod-category-manager-row${dragFrom === index ? ' dragging' : ''}${row.enabled ? '' : ' off'}`}
                data-category-id={row.category_id}
              >
                <span
                  className="vod-category-manager-handle"
                  aria-hidden="true"
                  onPointerDown={(event) => startDrag(event, index)}
                >
                  ⋮⋮
                </span>
                <label className="vod-category-manager-name">
                  <input
                    type="checkbox"
                    checked={choosing ? picked.includes(row.category_id) : row.enabled}
                    onChange={() =>
                      choosing ? togglePicked(row.category_id) : update(setEnabled(rows, new Set([row.category_id]), !row.enabled))
                    }
                    onKeyDown={(event) => keyMove(event, index)}
                  />
                  <span>{name}</span>
                </label>
                <div className="vod-category-manager-moves">
                  {(
                    [
                      [t('vod:moveToTop'), '⤒', index === 0, () => moveToTop(rows, new Set([row.category_id]))],
                      [t('vod:moveUp'), '↑', index === 0, () => moveCategory(rows, index, index - 1)],
                      [t('vod:moveDown'), '↓', index === rows.length - 1, () => moveCategory(rows, index, index + 1)],
                    ] as const
                  ).map(([label, symbol, disabled, moved]) => (
                    <button
                      key={label}
                      type="button"
                      aria-label={`${label}: ${name}`}
                      title={label}
                      disabled={disabled}
                      onClick={() => update(moved())}
                    >
                      {symbol}
                    </button>
                  ))}
                </div>
              </li>
            );
          })}
        </ol>
      )}
    </Dialog>
  );
}
