// The interface font: a family, or the user's own font file, chosen in the
// desktop's file dialog. The Theme and UI tabs both show it.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { chooseFontFamily, uploadFont } from './themeActions';

export function FontPicker() {
  const { t } = useTranslation();
  const id = useId();
  const family = useSettingsStore((s) => (typeof s.appFontFamily === 'string' && s.appFontFamily !== '' ? s.appFontFamily : 'inter'));
  const fileName = useSettingsStore((s) => (typeof s.appCustomFontName === 'string' ? s.appCustomFontName : ''));
  const families = [
    ['inter', t('settings:theme.interDefault')],
    ['switzer', t('settings:theme.switzer')],
    ['cabinet-grotesk', t('settings:theme.cabinetGrotesk')],
    ['fraunces', t('settings:theme.fraunces')],
    ['sentient', t('settings:theme.sentient')],
    ['custom', t('settings:theme.customUploadedFont')],
  ] as const;

  return (
    <div className="font-picker">
      <label className="theme-field-label" htmlFor={id}>
        {t('settings:theme.appFontFamily')}
      </label>
      <select
        id={id}
        className="modal-input theme-select"
        value={family}
        onChange={(event) => void chooseFontFamily(event.target.value)}
      >
        {families.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
      {family === 'custom' && (
        <div className="font-picker-upload">
          <small className="theme-hint">{t('settings:theme.fontUploadHint')}</small>
          <div className="theme-inline">
            <button type="button" className="modal-btn" onClick={() => void uploadFont()}>
              {t('settings:theme.chooseFontFile')}
            </button>
            {fileName !== '' && <span className="font-picker-file">{fileName}</span>}
          </div>
        </div>
      )}
    </div>
  );
}
