// The logo editor of a category: every channel as a card with its logo tile,
// the tile's background and padding chosen per card or in bulk (for the
// selection, else for every card the search and tab keep), saved together.
// Only the rows of cards in view (and two either side) are drawn.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { useModalDialog } from '../../common/useModalDialog';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { ChannelLogo } from '../logos/ChannelLogo';
import { LogoStyleButtons } from './ChannelTab';
import {
  applyStyle, CARD_GAP, filterCards, gridColumns, hasUnsavedCards, loadLogoCards, saveLogoCards, tabCounts,
  type LogoCard, type LogoCardChannel, type LogoTab, type StyleChange,
} from './logoEditorData';
import { EditorEmpty, EditorLoading } from './EditorStates';
import './epgEditor.css';

export interface LogoEditorProps {
  /** A plain category id, or "link:" and a playlist link id. */
  categoryId: string;
  categoryName: string;
  sourceId?: string | null;
  /** The category's channels, as the channel lists give them. */
  loadChannels(categoryId: string, sourceId: string | null): Promise<readonly LogoCardChannel[]>;
  onClose(): void;
}

const ROWS_BEYOND = 2;
const UPDATED_MS = 3_000;

function useCardRows(count: number, columns: number, scroller: React.RefObject<HTMLDivElement | null>, rowHeight: number) {
  const [range, setRange] = useState({ top: 0, height: 800 });
  useEffect(() => {
    const element = scroller.current;
    if (element === null) return undefined;
    const read = () => setRange({ top: element.scrollTop, height: element.clientHeight || 800 });
    read();
    element.addEventListener('scroll', read, { passive: true });
    return () => element.removeEventListener('scroll', read);
  }, [scroller, count]);
  const rows = Math.ceil(count / columns);
  const first = Math.max(0, Math.floor(range.top / rowHeight) - ROWS_BEYOND);
  const last = Math.min(rows, Math.ceil((range.top + range.height) / rowHeight) + ROWS_BEYOND);
  return { rows, first, last };
}

export function LogoEditor({ categoryId, categoryName, sourceId = null, loadChannels, onClose }: LogoEditorProps) {
  const { t } = useTranslation();
  const modal = useModalDialog();
  const shapes = useSettingsStore((s) => s.sourceLogoDisplayOverrides) as Record<string, string> | undefined;
  const sourceBackgrounds = useSettingsStore((s) => s.sourceLogoBackgroundOverrides) as Record<string, string> | undefined;
  const globalShape = useSettingsStore((s) => s.epgLogoDisplay);
  const [cards, setCards] = useState<LogoCard[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [search, setSearch] = useState('');
  const [tab, setTab] = useState<LogoTab>('all');
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [saving, setSaving] = useState(false);
  const [updated, setUpdated] = useState<number | null>(null);

  useEffect(() => {
    let live = true;
    void loadChannels(categoryId, sourceId)
      .then(loadLogoCards)
      .then(
        (loaded) => live && setCards(loaded),
        () => {
          if (!live) return;
          setFailed(true);
          setCards([]);
        },
      );
    return () => {
      live = false;
    };
  }, [categoryId, sourceId, loadChannels]);
  useEffect(() => {
    if (updated === null) return undefined;
    const timer = setTimeout(() => setUpdated(null), UPDATED_MS);
    return () => clearTimeout(timer);
  }, [updated]);

  const all = cards ?? [];
  const filtered = useMemo(() => filterCards(all, search, tab), [all, search, tab]);
  const counts = useMemo(() => tabCounts(all), [all]);
  const unsaved = hasUnsavedCards(all);
  const someSelected = selected.size > 0;
  const targets = () => (someSelected ? selected : new Set(filtered.map((card) => card.streamId)));
  const apply = (change: StyleChange, ids: ReadonlySet<string> = targets()) => setCards((now) => (now === null ? now : applyStyle(now, ids, change)));
  const toggle = (id: string) =>
    setSelected((now) => {
      const next = new Set(now);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  // The grid: columns from its width, the row height from the first card drawn.
  const scroller = useRef<HTMLDivElement | null>(null);
  const firstCard = useRef<HTMLDivElement | null>(null);
  const [width, setWidth] = useState(0);
  const [rowHeight, setRowHeight] = useState(260);
  useLayoutEffect(() => {
    const element = scroller.current;
    if (element === null || typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    setWidth(element.clientWidth);
    return () => observer.disconnect();
  }, [cards === null]);
  useLayoutEffect(() => {
    const height = firstCard.current?.offsetHeight;
    if (height && height + CARD_GAP !== rowHeight) setRowHeight(height + CARD_GAP);
  });
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [search, tab, cards === null]);
  const columns = gridColumns(width);
  const { rows, first, last } = useCardRows(filtered.length, columns, scroller, rowHeight);
  const drawn = filtered.slice(first * columns, last * columns);

  const close = () => (unsaved ? modal.showConfirm(t('epg:discardTitle'), t('epg:discardMessage'), onClose, undefined, t('epg:discard')) : onClose());
  const save = () => {
    setSaving(true);
    void saveLogoCards(all)
      .then(
        (result) => {
          setCards(result.cards);
          setUpdated(result.count);
        },
        () => undefined,
      )
      .finally(() => setSaving(false));
  };

  const tip = (selectedText: string, allText: string) => (someSelected ? selectedText : allText);
  const tabs: [LogoTab, string][] = [
    ['all', t('logoEditor:allTab', { count: counts.all })],
    ['auto', t('logoEditor:autoTab', { count: counts.auto })],
    ['light', `☀️ ${t('logoEditor:lightTab', { count: counts.light })}`],
    ['dark', `🌙 ${t('logoEditor:darkTab', { count: counts.dark })}`],
    ['no-padding', `🖼️ ${t('logoEditor:noPaddingTab', { count: counts['no-padding'] })}`],
  ];
  const allFilteredSelected = filtered.length > 0 && filtered.every((card) => selected.has(card.streamId));

  return (
    <Dialog
      title={t('logoEditor:title')}
      onClose={close}
      className="logo-editor"
      overlayClassName="dialog-backdrop epg-editor-backdrop"
      closeOnOutsidePress={!unsaved}
      closeButtonContent="×"
      headerContent={<span className="logo-editor-category">{categoryName}</span>}
    >
      <p className="epg-editor-hint">{t('logoEditor:subtitle')}</p>
      <div className="logo-editor-controls">
        <input className="epg-editor-filter" type="search" value={search} placeholder={t('logoEditor:searchPlaceholder')} aria-label={t('logoEditor:searchPlaceholder')} onChange={(e) => setSearch(e.target.value)} />
        <div className="epg-editor-tabs" role="tablist">
          {tabs.map(([key, label]) => (
            <button key={key} type="button" role="tab" aria-selected={tab === key} className="epg-editor-tab" onClick={() => setTab(key)}>
              {label}
            </button>
          ))}
        </div>
        <div className="logo-editor-bulk">
          <label className="logo-editor-select-all">
            <input
              type="checkbox"
              checked={allFilteredSelected}
              onChange={() => setSelected(allFilteredSelected ? new Set() : new Set(filtered.map((card) => card.streamId)))}
            />
            {someSelected ? t('logoEditor:selectedCount', { count: selected.size }) : t('logoEditor:selectAllCount', { count: filtered.length })}
          </label>
          <span>{t('logoEditor:backgroundLabel')}</span>
          <button type="button" className="epg-editor-pill" title={tip(t('logoEditor:applyLightSelected'), t('logoEditor:applyLightAll'))} onClick={() => apply({ background: 'light' })}>☀️ {t('logoEditor:light')}</button>
          <button type="button" className="epg-editor-pill" title={tip(t('logoEditor:applyDarkSelected'), t('logoEditor:applyDarkAll'))} onClick={() => apply({ background: 'dark' })}>🌙 {t('logoEditor:dark')}</button>
          <button type="button" className="epg-editor-pill" title={tip(t('logoEditor:resetAutoSelected'), t('logoEditor:resetAutoAll'))} onClick={() => apply({ background: 'auto' })}>{t('logoEditor:auto')}</button>
          <span>{t('logoEditor:paddingLabel')}</span>
          <button type="button" className="epg-editor-pill" title={t('epg:paddingDefaultTitle')} onClick={() => apply({ padding: undefined })}>{t('epg:defaultBg')}</button>
          <button type="button" className="epg-editor-pill" title={tip(t('logoEditor:removePaddingSelected'), t('logoEditor:removePaddingAll'))} onClick={() => apply({ padding: 'none' })}>{t('logoEditor:removePadding')}</button>
          <button type="button" className="epg-editor-pill" title={tip(t('logoEditor:normalPaddingSelected'), t('logoEditor:normalPaddingAll'))} onClick={() => apply({ padding: 'default' })}>{t('logoEditor:normalPadding')}</button>
        </div>
      </div>
      <div className="logo-editor-grid-scroll" ref={scroller}>
        {cards === null ? (
          <EditorLoading text={t('logoEditor:loadingChannels')} />
        ) : all.length === 0 || failed ? (
          <EditorEmpty title={t('logoEditor:noChannelsCategory')} />
        ) : filtered.length === 0 ? (
          <EditorEmpty title={t('logoEditor:noChannelsFilter')} />
        ) : (
          <>
            <div style={{ height: first * rowHeight }} aria-hidden="true" />
            <div className="logo-editor-grid" style={{ gridTemplateColumns: `repeat(${columns}, 210px)` }}>
              {drawn.map((card, index) => (
                <div
                  key={card.streamId}
                  ref={index === 0 ? firstCard : undefined}
                  className={`logo-editor-card${selected.has(card.streamId) ? ' selected' : ''}`}
                  data-stream-id={card.streamId}
                  onClick={(e) => {
                    if (!(e.target as HTMLElement).closest('button, input')) toggle(card.streamId);
                  }}
                >
                  <div className="logo-editor-card-head">
                    <input type="checkbox" checked={selected.has(card.streamId)} aria-label={t('logoEditor:selectChannel', { name: card.name })} onChange={() => toggle(card.streamId)} />
                    <span className="logo-editor-card-name">{card.name}</span>
                  </div>
                  <ChannelLogo
                    src={card.icon}
                    name={card.name}
                    className="guide-channel-logo logo-editor-tile"
                    background={card.background}
                    defaultBackground={sourceBackgrounds?.[card.sourceId] ?? null}
                    padding={card.padding ?? null}
                    shape={shapes?.[card.sourceId] ?? (typeof globalShape === 'string' ? globalShape : null)}
                  />
                  <span className="epg-editor-badge">
                    {card.background === 'light' ? `☀️ ${t('logoEditor:light')}` : card.background === 'dark' ? `🌙 ${t('logoEditor:dark')}` : t('epg:defaultBg')}
                    {card.padding === 'none' && ` • ${t('epg:noPad')}`}
                  </span>
                  <LogoStyleButtons
                    background={card.background}
                    padding={card.padding}
                    onBackground={(background) => apply({ background }, new Set([card.streamId]))}
                    onPadding={(padding) => apply({ padding }, new Set([card.streamId]))}
                  />
                </div>
              ))}
            </div>
            <div style={{ height: Math.max(0, rows - last) * rowHeight }} aria-hidden="true" />
          </>
        )}
      </div>
      <footer className="logo-editor-footer">
        {unsaved && <span className="logo-editor-unsaved"><span className="epg-editor-dot" aria-hidden="true" /> {t('logoEditor:unsavedChanges')}</span>}
        {updated !== null && (
          <span className="epg-editor-saved" role="status">
            ✓ {updated === 1 ? t('logoEditor:updatedOne', { count: updated }) : t('logoEditor:updatedMany', { count: updated })}
          </span>
        )}
        <button type="button" className="epg-editor-button" onClick={close}>{t('common:cancel')}</button>
        <button type="button" className="epg-editor-button primary" disabled={saving || !unsaved} onClick={save}>
          {saving ? t('logoEditor:saving') : t('logoEditor:saveChanges')}
        </button>
      </footer>
      <modal.ModalComponent />
    </Dialog>
  );
}
