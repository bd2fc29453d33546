// The window's start size: typed, taken from the window as it is now, or set
// back to 1920 x 1080. The desktop reads it at the next start.
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { windowCommand } from '../../bridge/windowObjects/fullscreen';
import { DEFAULT_WINDOW_SIZE, logicalWindowSize, windowHeight, windowWidth } from './interfaceRules';
import { useFlash } from './useFlash';

interface Props {
  storedWidth: unknown;
  storedHeight: unknown;
  onStore(size: { startupWidth: number; startupHeight: number }): void;
}

export function WindowSizeEditor({ storedWidth, storedHeight, onStore }: Props) {
  const { t } = useTranslation();
  const id = useId();
  const shownWidth = windowWidth(storedWidth ?? DEFAULT_WINDOW_SIZE.width);
  const shownHeight = windowHeight(storedHeight ?? DEFAULT_WINDOW_SIZE.height);
  const [width, setWidth] = useState(String(shownWidth));
  const [height, setHeight] = useState(String(shownHeight));
  const [saved, flashSaved] = useFlash();

  // A size stored elsewhere (another of these buttons) shows in the fields.
  useEffect(() => setWidth(String(shownWidth)), [shownWidth]);
  useEffect(() => setHeight(String(shownHeight)), [shownHeight]);

  const store = (size: { width: unknown; height: unknown }) => {
    const next = { startupWidth: windowWidth(size.width), startupHeight: windowHeight(size.height) };
    setWidth(String(next.startupWidth));
    setHeight(String(next.startupHeight));
    onStore(next);
  };

  const takeCurrentSize = async () => {
    const [inner, scale] = await Promise.all([
      windowCommand<{ width: number; height: number }>('inner_size'),
      windowCommand<number>('scale_factor'),
    ]).catch(() => [null, 1] as const);
    if (inner === null) return;
    store(logicalWindowSize(inner, scale));
  };

  return (
    <div className="general-window-size">
      <div className="general-inline">
        <label className="general-field general-field--short" htmlFor={`${id}-width`}>
          <span className="general-field-label">{t('settings:ui.widthPx')}</span>
          <input
            id={`${id}-width`}
            className="modal-input"
            type="number"
            min={400}
            max={7680}
            value={width}
            onChange={(event) => setWidth(event.target.value)}
          />
        </label>
        <span className="general-times" aria-hidden="true">
          ×
        </span>
        <label className="general-field general-field--short" htmlFor={`${id}-height`}>
          <span className="general-field-label">{t('settings:ui.heightPx')}</span>
          <input
            id={`${id}-height`}
            className="modal-input"
            type="number"
            min={300}
            max={4320}
            value={height}
            onChange={(event) => setHeight(event.target.value)}
          />
        </label>
      </div>
      <div className="general-inline">
        <button
          type="button"
          className="general-btn general-btn--primary"
          onClick={() => {
            store({ width, height });
            flashSaved();
          }}
        >
          {saved ? t('settings:ui.saved') : t('settings:ui.apply')}
        </button>
        <button type="button" className="general-btn" onClick={() => void takeCurrentSize()}>
          {t('settings:ui.useCurrentSize')}
        </button>
        <button type="button" className="general-btn" onClick={() => store(DEFAULT_WINDOW_SIZE)}>
          {t('common:resetToDefault')}
        </button>
      </div>
      <small className="general-hint">{t('settings:ui.windowSizeHint')}</small>
    </div>
  );
}
