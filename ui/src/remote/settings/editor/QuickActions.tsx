// The quick action buttons under the phone's remote: the ones added as pills
// with their remove button, and a choice among the actions not added yet.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { PhoneRemoteConfig } from '../../../common/settings/defaults';
import { ACTIONS } from '../../presets';
import { withQuickAction, withoutQuickAction } from '../phoneLayout';


export function QuickActions({ config, save }: { config: PhoneRemoteConfig; save(next: PhoneRemoteConfig): void }) {
  const { t } = useTranslation();
  const added = ACTIONS.filter((action) => config.quickActions.includes(action.id));
  const left = ACTIONS.filter((action) => !config.quickActions.includes(action.id));
  const [picked, setPicked] = useState<string>('');
  const choice = left.some((action) => action.id === picked) ? picked : (left[0]?.id ?? '');
  return (
    <fieldset className="phone-layout-group">
      <legend>{t('settings:controllers.remoteCustomizer.quickActionsTitle')}</legend>
      <p className="remote-server-text">{t('settings:controllers.remoteCustomizer.quickActionsDesc')}</p>
      <ul className="phone-layout-quick">
        {added.map((action) => (
          <li key={action.id} className="controllers-pill controllers-pill--on">
            <span>{action.label}</span>
            <button
              type="button"
              className="phone-layout-quick-remove"
              aria-label={`${t('settings:controllers.remoteCustomizer.removeAction')}: ${action.label}`}
              onClick={() => save(withoutQuickAction(config, action.id))}
            >
              ✕
            </button>
          </li>
        ))}
      </ul>
      {left.length > 0 && (
        <div className="phone-layout-slot">
          <select aria-label={t('settings:controllers.remoteCustomizer.quickActionsTitle')} value={choice} onChange={(event) => setPicked(event.target.value)}>
            {left.map((action) => (
              <option key={action.id} value={action.id}>
                {action.label}
              </option>
            ))}
          </select>
          <button type="button" className="modal-btn" onClick={() => save(withQuickAction(config, choice))}>
            {t('settings:controllers.remoteCustomizer.addAction')}
          </button>
        </div>
      )}
    </fieldset>
  );
}
