// Settings > Startup: the view opened at start, and whether the channels of
// each multiview slot are remembered and played again at start, with what
// is remembered now.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { LAYOUT_NAME_KEYS, savedLayoutSummary } from './savedLayout';
import '../playback/playbackSettings.css';
import '../interface/generalTabs.css';

const STARTUP_VIEWS = ['none', 'guide', 'movies', 'series', 'sports', 'calendar', 'dvr', 'stremio', 'nuvio'] as const;
const RULES = ['rule1', 'rule2', 'rule3', 'rule4', 'rule5'] as const;

export function StartupSettingsTab({ overlay }: Pick<SettingsScreenProps, 'overlay'>) {
  const { t } = useTranslation();
  const id = useId();
  const { values, change } = overlay;
  const remember = values.rememberLastChannels === true;
  const view = (STARTUP_VIEWS as readonly unknown[]).includes(values.startupView) ? String(values.startupView) : 'none';
  const saved = remember ? savedLayoutSummary(values.savedLayoutState) : null;
  const layoutKey = saved === null ? undefined : LAYOUT_NAME_KEYS[saved.layout];

  return (
    <section className="settings-tab-panel general-tab" data-tab="startup" aria-labelledby={`${id}-title`}>
      <h3 className="settings-tab-title" id={`${id}-title`}>
        {t('settings:startup.title')}
      </h3>
      <p className="general-hint">{t('settings:startup.description')}</p>
      <div className="general-field">
        <label className="general-field-label" htmlFor={`${id}-view`}>
          {t('settings:startup.startupView')}
        </label>
        <small className="general-hint">{t('settings:startup.startupViewTooltip')}</small>
        <select id={`${id}-view`} className="modal-input general-select" value={view} onChange={(event) => change('startupView', event.target.value)}>
          {STARTUP_VIEWS.map((value) => (
            <option key={value} value={value}>
              {t(`settings:startup.views.${value}`)}
            </option>
          ))}
        </select>
      </div>
      <section className="playback-card" aria-labelledby={`${id}-remember`}>
        <label className="general-check">
          <input type="checkbox" checked={remember} onChange={(event) => change('rememberLastChannels', event.target.checked)} />
          <span id={`${id}-remember`}>{t('settings:startup.rememberLastChannels')}</span>
        </label>
        <p className="general-hint">{t('settings:startup.rememberLastChannelsDescription')}</p>
        <label className="general-check">
          <input
            type="checkbox"
            checked={remember && values.reopenLastOnStartup === true}
            disabled={!remember}
            // Nothing can be reopened that is not remembered.
            onChange={(event) => {
              if (remember || !event.target.checked) change('reopenLastOnStartup', event.target.checked);
            }}
          />
          <span>{t('settings:startup.reopenLastOnStartup')}</span>
        </label>
        <p className="general-hint">{t('settings:startup.reopenLastOnStartupDescription')}</p>
        {saved !== null && (
          <div className="general-field" role="status">
            <span className="general-field-label">{t('settings:startup.savedState')}</span>
            <span className="general-status">{t('settings:startup.layoutLabel', { layout: layoutKey ? t(layoutKey) : saved.layout })}</span>
            <span className="general-status">{t('settings:startup.activeChannels', { count: saved.activeCount })}</span>
            {saved.mainName !== null && <span className="general-status">{t('settings:startup.mainChannel', { name: saved.mainName })}</span>}
            {saved.slots.length > 0 && (
              <span className="general-status">
                {saved.slots.map((slot) => t('settings:startup.slotChannel', { id: slot.id, name: slot.name })).join(', ')}
              </span>
            )}
          </div>
        )}
      </section>
      <section className="playback-card" aria-labelledby={`${id}-how`}>
        <h4 className="playback-card-title" id={`${id}-how`}>
          {t('settings:startup.howItWorks')}
        </h4>
        <ul className="general-list">
          {RULES.map((rule) => (
            <li key={rule}>{t(`settings:startup.${rule}`)}</li>
          ))}
        </ul>
      </section>
    </section>
  );
}
