// The title bar's layout button and its dropdown: the viewer engine and the
// five layouts, the current one checked.
import { useEffect, useRef, useState } from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { ENGINE_MODES, LAYOUTS, type EngineMode, type Layout } from './layoutRules';

function layoutText(layout: Layout, t: TFunction): { name: string; description: string } {
  switch (layout) {
    case 'main':
      return { name: t('player:layoutMain'), description: t('player:layoutMainDesc') };
    case 'pip':
      return { name: t('player:layoutPip'), description: t('player:layoutPipDesc') };
    case 'sbs':
      return { name: t('player:layoutSbs'), description: t('player:layoutSbsDesc') };
    case 'bigbottom':
      return { name: t('player:layoutBigBottom'), description: t('player:layoutBigBottomDesc') };
    case '2x2':
      return { name: t('player:layout2x2'), description: t('player:layout2x2Desc') };
  }
}

function engineText(mode: EngineMode, t: TFunction): { label: string; title: string } {
  return mode === 'mpv_canvas' ? { label: 'MPV', title: t('player:mpvInDom') } : { label: 'HLS', title: t('player:hlsInBrowser') };
}

/** A small drawing of the layout's cells. */
function LayoutIcon({ layout }: { layout: Layout }) {
  const cells = ({
    main: [[1, 1, 14, 10]],
    pip: [[1, 1, 14, 10], [9, 6, 5, 4]],
    sbs: [[1, 3, 6.5, 5], [8.5, 3, 6.5, 5]],
    bigbottom: [[1, 1, 14, 6.5], [1, 8.5, 4, 2.5], [6, 8.5, 4, 2.5], [11, 8.5, 4, 2.5]],
    '2x2': [[1, 1, 6.5, 4.5], [8.5, 1, 6.5, 4.5], [1, 6.5, 6.5, 4.5], [8.5, 6.5, 6.5, 4.5]],
  } satisfies Record<Layout, [number, number, number, number][]>)[layout];
  return (
    <svg className="mv-layout-icon" viewBox="0 0 16 12" width="20" height="15" aria-hidden="true">
      {cells.map(([x, y, w, h], i) => <rect key={i} x={x} y={y} width={w} height={h} rx="0.8" />)}
    </svg>
  );
}

export interface LayoutPickerProps {
  layout: Layout;
  engineMode: EngineMode;
  onLayout(layout: Layout): void;
  onEngineMode(mode: EngineMode): void;
}

export function LayoutPicker({ layout, engineMode, onLayout, onEngineMode }: LayoutPickerProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!open) return undefined;
    const onPress = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [open]);
  const { name } = layoutText(layout, t);
  return (
    <div className="mv-layout-picker" ref={root}>
      <button
        type="button"
        className={`title-bar-layout${layout !== 'main' ? ' active' : ''}`}
        title={t('player:layoutLabel', { layout: name })}
        aria-label={t('player:layoutLabel', { layout: name })}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <LayoutIcon layout={layout} />
      </button>
      {open && (
        <div className="mv-layout-menu" role="menu">
          <div className="mv-layout-menu-title">{t('player:viewLayout')}</div>
          <div className="mv-engine-row">
            <span>{t('player:viewerEngine')}</span>
            <div className="mv-engine-pills">
              {ENGINE_MODES.map((mode) => (
                <button key={mode} type="button" className={`mv-engine-pill${mode === engineMode ? ' current' : ''}`} title={engineText(mode, t).title} aria-pressed={mode === engineMode} onClick={() => onEngineMode(mode)}>
                  {engineText(mode, t).label}
                </button>
              ))}
            </div>
          </div>
          {LAYOUTS.map((entry) => (
            <button
              key={entry}
              type="button"
              role="menuitemradio"
              aria-checked={entry === layout}
              className={`mv-layout-option${entry === layout ? ' current' : ''}`}
              data-layout={entry}
              onClick={() => {
                setOpen(false);
                onLayout(entry);
              }}
            >
              <LayoutIcon layout={entry} />
              <span className="mv-layout-text">
                <span className="mv-layout-name">{layoutText(entry, t).name}</span>
                <span className="mv-layout-desc">{layoutText(entry, t).description}</span>
              </span>
              {entry === layout && <span className="mv-layout-check" aria-hidden="true">✓</span>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
