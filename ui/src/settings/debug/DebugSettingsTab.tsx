// Settings > Debug: the switches of the debug log, the add-on subtitle trace
// and the player's support mode, how long log files are kept, where the log
// is, and a report of what fills the page's browser storage (the same
// breakdown the storage-quota error screen shows).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { setDebugSwitches } from '../../bridge/windowObjects/debug';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { formatStorageBytes, reportLocalStorageUsage, type StorageUsageReport } from '../../common/storage';
import { SettingSwitch } from '../security/SettingSwitch';
import './debug.css';

export function DebugSettingsTab({ overlay }: SettingsScreenProps) {
  const { t } = useTranslation();
  const { values, change } = overlay;
  const [logPath, setLogPath] = useState<string | null>(null);
  const [usage, setUsage] = useState<StorageUsageReport | null>(null);

  // Asked once when the tab opens; without an answer the row stays away.
  useEffect(() => {
    let gone = false;
    window.debug
      ?.getLogPath()
      .then((answer) => {
        if (!gone && typeof answer?.data === 'string' && answer.data !== '') setLogPath(answer.data);
      })
      .catch(() => undefined);
    return () => {
      gone = true;
    };
  }, []);

  // Days a log file is kept; 0 keeps them all.
  const retentionOptions: readonly [number, string][] = [
    [1, t('settings:debug.retentionOptions.1day')],
    [3, t('settings:debug.retentionOptions.3days')],
    [5, t('settings:debug.retentionOptions.5days')],
    [7, t('settings:debug.retentionOptions.7days')],
    [0, t('settings:debug.retentionOptions.indefinite')],
  ];
  const debugLogging = values.debugLoggingEnabled === true;
  const addonTrace = values.addonSubtitleTraceEnabled === true;

  return (
    <section className="settings-tab-panel debug-tab" data-tab="debug" aria-labelledby="debug-title">
      <h3 className="settings-tab-title" id="debug-title">
        {t('settings:debug.title')}
      </h3>
      <p className="debug-tab-text">{t('settings:debug.description')}</p>
      <SettingSwitch
        label={t('settings:debug.enableLogging')}
        hint={t('settings:debug.enableLoggingHint')}
        checked={debugLogging}
        onChange={(on) => {
          window.debug?.setDebugLoggingEnabled(on);
          change('debugLoggingEnabled', on);
        }}
      />
      <SettingSwitch
        label={t('settings:debug.addonTraceLabel')}
        hint={t('settings:debug.addonTraceHint')}
        checked={addonTrace}
        onChange={(on) => {
          setDebugSwitches(debugLogging, on);
          change('addonSubtitleTraceEnabled', on);
        }}
      />
      <SettingSwitch
        label={t('settings:debug.supportModeLabel')}
        hint={t('settings:debug.supportModeHint')}
        checked={values.supportModeEnabled === true}
        onChange={(on) => change('supportModeEnabled', on)}
      />
      <div className="debug-field">
        <label htmlFor="debug-retention">{t('settings:debug.retentionLabel')}</label>
        <select
          id="debug-retention"
          className="debug-select"
          value={String(values.logRetentionDays)}
          onChange={(event) => change('logRetentionDays', Number(event.target.value))}
        >
          {retentionOptions.map(([days, label]) => (
            <option key={days} value={String(days)}>
              {label}
            </option>
          ))}
        </select>
        <small className="debug-tab-text">{t('settings:debug.retentionHint')}</small>
      </div>
      {logPath !== null && (
        <div className="debug-field">
          <span className="debug-field-label">{t('settings:debug.logFileLocation')}</span>
          <div className="debug-path-row">
            <code className="debug-path">{logPath}</code>
            <button type="button" className="debug-btn" onClick={() => void window.debug?.openLogFolder()}>
              {t('settings:debug.openFolder')}
            </button>
          </div>
        </div>
      )}
      <section className="debug-storage" aria-labelledby="debug-storage-title">
        <h4 className="debug-storage-title" id="debug-storage-title">
          {t('settings:debug.storageTitle')}
        </h4>
        <p className="debug-tab-text">{t('settings:debug.storageDescription')}</p>
        <div>
          <button type="button" className="debug-btn" onClick={() => setUsage(reportLocalStorageUsage())}>
            {t('settings:debug.storageReport')}
          </button>
        </div>
        {usage !== null && <StorageReport usage={usage} />}
      </section>
      <p className="debug-tab-note">{t('settings:debug.disclaimer')}</p>
    </section>
  );
}

function StorageReport({ usage }: { usage: StorageUsageReport }) {
  const { t } = useTranslation();
  return (
    <div className="debug-storage-report" role="status">
      <p className="debug-storage-total">
        {t('settings:debug.storageTotal', { size: formatStorageBytes(usage.total), keys: usage.entries.length })}
      </p>
      {usage.entries.length === 0 ? (
        <p className="debug-tab-text">{t('settings:debug.storageEmpty')}</p>
      ) : (
        <ul className="debug-storage-list">
          {usage.entries.map((entry) => (
            <li key={entry.key}>
              <code>{entry.key}</code>
              <span>{formatStorageBytes(entry.bytes)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
