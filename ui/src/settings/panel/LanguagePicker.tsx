import { useTranslation } from 'react-i18next';
import { SUPPORTED_LANGUAGES, tableLanguage } from '../../i18n';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import './languagePicker.css';

// The interface language. With one table there is nothing to choose: the
// header names the language instead of offering a list of one.
export function LanguagePicker() {
  const { t } = useTranslation();
  const language = useSettingsStore((s) => s.language);
  const setLanguage = useSettingsStore((s) => s.setLanguage);
  if (SUPPORTED_LANGUAGES.length === 1) {
    return (
      <span className="settings-language-current" title={t('settings:languageDescription')}>
        <span className="settings-language-current-label">{t('settings:languageLabel')}</span>
        {SUPPORTED_LANGUAGES[0].label}
      </span>
    );
  }
  return (
    <select
      className="settings-language-select"
      aria-label={t('settings:languageLabel')}
      title={t('settings:languageDescription')}
      value={tableLanguage(language)}
      onChange={(event) => void setLanguage(event.target.value)}
    >
      {SUPPORTED_LANGUAGES.map(({ code, label }) => (
        <option key={code} value={code}>
          {label}
        </option>
      ))}
    </select>
  );
}
