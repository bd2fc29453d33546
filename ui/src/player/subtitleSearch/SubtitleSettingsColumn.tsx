// The style column of the subtitle dialog: delay (applied only), size,
// vertical position and background (applied and kept in the subtitle settings).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { Bridge } from '../Bridge';
import { formatDelay, steppedDelay } from '../tracks/trackDialogRules';

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const ignore = () => undefined;

export function SubtitleSettingsColumn({ isOpen }: { isOpen: boolean }) {
  const { t } = useTranslation();
  const settings = useSettingsStore((s) => s.subtitleSettings);
  const store = (patch: Record<string, unknown>) => useSettingsStore.getState().setSubtitleSettings(patch);
  const [delay, setDelay] = useState(0);
  const size = Number(settings?.defaultSize) || 35;
  const offset = Number.isFinite(Number(settings?.subVerticalOffset)) ? Number(settings?.subVerticalOffset) : 90;
  const background = settings?.subBackgroundEnabled === true;
  const opacity = Number.isFinite(Number(settings?.subBackgroundOpacity)) ? Number(settings?.subBackgroundOpacity) : 80;
  const color = typeof settings?.subBackgroundColor === 'string' ? settings.subBackgroundColor : '#000000';

  useEffect(() => {
    if (!isOpen) return;
    void Bridge.getProperty('sub-delay').then((value) => setDelay(Number(value) || 0), ignore);
  }, [isOpen]);

  const changeDelay = (step: number) => {
    const next = steppedDelay(delay, step);
    setDelay(next);
    void Bridge.setProperty('sub-delay', next).catch(ignore);
  };
  const changeSize = (step: number) => {
    const next = clamp(size + step, 10, 80);
    store({ defaultSize: next });
    void Bridge.setSubtitleSize(next).catch(ignore);
  };
  const changeOffset = (step: number) => {
    const next = clamp(offset + step, 0, 100);
    store({ subVerticalOffset: next });
    void Bridge.setSubtitlePos(next).catch(ignore);
  };
  const applyBackground = (on: boolean, nextOpacity: number) => {
    store({ subBackgroundEnabled: on, subBackgroundOpacity: nextOpacity });
    void Bridge.setSubtitleBackColor(color, on ? nextOpacity : 0).catch(ignore);
  };

  const stepper = (label: string, value: string, steps: [string, string, () => void][]) => (
    <div className="subtitle-search-setting" role="group" aria-label={label}>
      <span className="subtitle-search-setting-label">{label}</span>
      <div className="subtitle-search-stepper">
        {steps.slice(0, steps.length / 2).map(([text, title, run]) => (
          <button key={title} type="button" className="modal-btn modal-btn-secondary" title={title} aria-label={title} onClick={run}>{text}</button>
        ))}
        <output className="subtitle-search-value">{value}</output>
        {steps.slice(steps.length / 2).map(([text, title, run]) => (
          <button key={title} type="button" className="modal-btn modal-btn-secondary" title={title} aria-label={title} onClick={run}>{text}</button>
        ))}
      </div>
    </div>
  );

  return (
    <section className="subtitle-search-column" aria-label={t('subtitles:settingsTitle')}>
      <h3 className="subtitle-search-heading">{t('subtitles:settingsTitle')}</h3>
      {stepper(t('subtitles:delay'), formatDelay(delay), [
        ['-1s', t('subtitles:delayMinus1s'), () => changeDelay(-1)],
        ['-', t('subtitles:delayMinus01s'), () => changeDelay(-0.1)],
        ['+', t('subtitles:delayPlus01s'), () => changeDelay(0.1)],
        ['+1s', t('subtitles:delayPlus1s'), () => changeDelay(1)],
      ])}
      {stepper(t('subtitles:size'), String(size), [
        ['-', `${t('subtitles:size')} -`, () => changeSize(-2)],
        ['+', `${t('subtitles:size')} +`, () => changeSize(2)],
      ])}
      {stepper(t('subtitles:verticalPosition'), String(offset), [
        ['↑', `${t('subtitles:verticalPosition')} ↑`, () => changeOffset(-5)],
        ['↓', `${t('subtitles:verticalPosition')} ↓`, () => changeOffset(5)],
      ])}
      <div className="subtitle-search-setting">
        <span className="subtitle-search-setting-label">{t('subtitles:background')}</span>
        <button type="button" role="switch" aria-checked={background} aria-label={t('subtitles:background')} className={background ? 'subtitle-search-toggle on' : 'subtitle-search-toggle'} onClick={() => applyBackground(!background, opacity)}>
          <span className="subtitle-search-knob" aria-hidden="true" />
        </button>
      </div>
      {background && (
        <label className="subtitle-search-setting">
          <span className="subtitle-search-setting-label">{t('subtitles:opacity')} {opacity}%</span>
          <input type="range" min={0} max={100} value={opacity} onChange={(event) => applyBackground(true, Number(event.target.value))} />
        </label>
      )}
    </section>
  );
}
