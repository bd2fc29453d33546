// The track dialog's subtitle style: size, height, alignment, colour and the
// background box. A change shows at once, goes to the player and is stored
// as the style every later stream starts with.
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { Bridge } from '../Bridge';

const ignore = () => undefined;

export function SubtitleStyleTab() {
  const { t } = useTranslation();
  const s = useSettingsStore((state) => state.subtitleSettings);
  const size = Number(s?.defaultSize) || 35;
  const position = typeof s?.subVerticalOffset === 'number' ? s.subVerticalOffset : 90;
  const align = typeof s?.subAlign === 'string' ? s.subAlign : 'center';
  const color = typeof s?.subColor === 'string' && s.subColor !== '' ? s.subColor : '#ffffff';
  const boxOn = s?.subBackgroundEnabled === true;
  const boxColor = typeof s?.subBackgroundColor === 'string' && s.subBackgroundColor !== '' ? s.subBackgroundColor : '#000000';
  const opacity = typeof s?.subBackgroundOpacity === 'number' ? s.subBackgroundOpacity : 80;
  const alignments = [
    ['left', t('player:alignLeft')],
    ['center', t('player:alignCenter')],
    ['right', t('player:alignRight')],
  ] as const;
  const store = (patch: Parameters<ReturnType<typeof useSettingsStore.getState>['setSubtitleSettings']>[0]) =>
    useSettingsStore.getState().setSubtitleSettings(patch);

  const setBox = (on: boolean) => {
    store({ subBackgroundEnabled: on });
    const write = on
      ? Bridge.setSubtitleBackColor(boxColor, opacity).then(() => Bridge.setSubtitleBorderStyle('background-box'))
      : Bridge.setSubtitleBackColor(boxColor, 0).then(() => Bridge.setSubtitleBorderStyle('outline-and-shadow'));
    void write.catch(ignore);
  };

  return (
    <div className="track-modal-style">
      <label className="track-modal-field">
        <span>{t('player:fontSize')}</span>
        <input type="range" min={10} max={80} value={size} onChange={(e) => {
          const value = Number(e.target.value);
          store({ defaultSize: value });
          void Bridge.setSubtitleSize(value).catch(ignore);
        }} />
        <output>{t('player:pointSize', { size })}</output>
      </label>
      <label className="track-modal-field">
        <span>{t('player:verticalPosition')}</span>
        <input type="range" min={0} max={100} value={position} onChange={(e) => {
          const value = Number(e.target.value);
          store({ subVerticalOffset: value });
          void Bridge.setSubtitlePos(value).catch(ignore);
        }} />
        <output>{t('player:percentValue', { value: position })}</output>
      </label>
      <div className="track-modal-field">
        <span>{t('player:alignment')}</span>
        <div className="track-modal-choices" role="radiogroup" aria-label={t('player:alignment')}>
          {alignments.map(([value, label]) => (
            <button key={value} type="button" role="radio" aria-checked={align === value} className={align === value ? 'modal-btn track-modal-choice active' : 'modal-btn track-modal-choice'} onClick={() => {
              store({ subAlign: value });
              void Bridge.setSubtitleAlign(value).catch(ignore);
            }}>
              {label}
            </button>
          ))}
        </div>
      </div>
      <label className="track-modal-field">
        <span>{t('player:textColor')}</span>
        <input type="color" value={color.toLowerCase()} onChange={(e) => {
          store({ subColor: e.target.value });
          void Bridge.setSubtitleColor(e.target.value).catch(ignore);
        }} />
        <output>{color.toUpperCase()}</output>
      </label>
      <label className="track-modal-field track-modal-toggle">
        <span>{t('player:backgroundBox')}</span>
        <input type="checkbox" checked={boxOn} onChange={(e) => setBox(e.target.checked)} />
      </label>
      {boxOn && (
        <>
          <label className="track-modal-field">
            <span>{t('player:backgroundColor')}</span>
            <input type="color" value={boxColor.toLowerCase()} onChange={(e) => {
              store({ subBackgroundColor: e.target.value });
              void Bridge.setSubtitleBackColor(e.target.value, opacity).catch(ignore);
            }} />
            <output>{boxColor.toUpperCase()}</output>
          </label>
          <label className="track-modal-field">
            <span>{t('player:backgroundOpacity')}</span>
            <input type="range" min={0} max={100} value={opacity} onChange={(e) => {
              const value = Number(e.target.value);
              store({ subBackgroundOpacity: value });
              void Bridge.setSubtitleBackColor(boxColor, value).catch(ignore);
            }} />
            <output>{t('player:percentValue', { value: opacity })}</output>
          </label>
        </>
      )}
    </div>
  );
}
