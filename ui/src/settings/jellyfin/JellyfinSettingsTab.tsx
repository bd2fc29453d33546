// Settings > Jellyfin (Beta): the switch that shows the Jellyfin view, the
// server address, the scrobbling switches for what plays from Jellyfin, and
// the embedded client's log and developer tools.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emitAppEvent } from '../../common/pageEvents';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import {
  clearJellyfinLogFile,
  openJellyfinDevtools,
  openJellyfinLogDir,
  openJellyfinLogFile,
  saveJellyfinServer,
  setJellyfinDebugLogging,
  storedJellyfinConnection,
} from '../../jellyfin';
import { SettingSwitch } from '../security/SettingSwitch';
import './jellyfinTab.css';

/** How long "Log Cleared" stays on the button, and the developer-tools error under the buttons. */
export const CLEARED_SHOWN_MS = 2500;
export const DEVTOOLS_ERROR_SHOWN_MS = 3500;

const ignore = () => undefined;

export function JellyfinSettingsTab() {
  const { t } = useTranslation();
  const enabled = useSettingsStore((s) => s.jellyfinEnabled) === true;
  const trakt = useSettingsStore((s) => s.jellyfinTraktScrobbleEnabled) === true;
  const simkl = useSettingsStore((s) => s.jellyfinSimklScrobbleEnabled) === true;
  const debug = useSettingsStore((s) => s.jellyfinDebugLoggingEnabled) === true;
  const set = useSettingsStore((s) => s.setJellyfinSettings);
  const [address, setAddress] = useState('');
  const [configured, setConfigured] = useState(false);
  const [clearing, setClearing] = useState<'idle' | 'clearing' | 'cleared'>('idle');
  const [devtoolsError, setDevtoolsError] = useState(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  useEffect(() => {
    let gone = false;
    storedJellyfinConnection().then((stored) => {
      if (gone) return;
      // An address typed before the stored one arrived is the user's, and stays.
      setAddress((typed) => (typed === '' ? stored.address : typed));
      setConfigured(stored.address !== '');
    }, ignore);
    const pending = timers.current;
    return () => {
      gone = true;
      pending.forEach(clearTimeout);
    };
  }, []);

  const later = (ms: number, work: () => void) => timers.current.push(setTimeout(work, ms));

  const save = async () => {
    const trimmed = address.trim();
    await saveJellyfinServer(trimmed);
    setAddress(trimmed);
    setConfigured(trimmed !== '');
  };

  const clearLog = async () => {
    setClearing('clearing');
    try {
      await clearJellyfinLogFile();
      setClearing('cleared');
      later(CLEARED_SHOWN_MS, () => setClearing('idle'));
    } catch {
      setClearing('idle');
    }
  };

  const inspect = async () => {
    try {
      await openJellyfinDevtools();
    } catch {
      setDevtoolsError(true);
      later(DEVTOOLS_ERROR_SHOWN_MS, () => setDevtoolsError(false));
    }
  };

  const clearCaption = clearing === 'clearing' ? t('settings:jellyfin.clearing') : clearing === 'cleared' ? t('settings:jellyfin.cleared') : t('settings:jellyfin.clearLogFile');
  return (
    <section className="settings-tab-panel jellyfin-tab" data-tab="jellyfin" aria-labelledby="jellyfin-title">
      <div className="jellyfin-tab-heading">
        <h3 className="settings-tab-title" id="jellyfin-title">
          {t('settings:jellyfin.title', 'Jellyfin (Beta)')}
        </h3>
        {configured && <span className="jellyfin-badge">{t('settings:jellyfin.configured')}</span>}
      </div>
      <SettingSwitch
        label={t('settings:jellyfin.enabled', 'Enable Jellyfin (Beta)')}
        hint={t('settings:jellyfin.enabledHint')}
        checked={enabled}
        onChange={(on) => set({ jellyfinEnabled: on })}
      />
      <p className="jellyfin-tab-text">{enabled ? t('settings:jellyfin.description') : t('settings:jellyfin.disabledHint')}</p>
      <div className={enabled ? 'jellyfin-tab-field' : 'jellyfin-tab-field jellyfin-tab-disabled'} aria-disabled={!enabled}>
        <label htmlFor="jellyfin-server-url">{t('settings:jellyfin.serverUrlLabel')}</label>
        <div className="jellyfin-tab-row">
          <input
            id="jellyfin-server-url"
            className="jellyfin-tab-input"
            type="url"
            value={address}
            disabled={!enabled}
            placeholder={t('settings:jellyfin.serverUrlPlaceholder')}
            onChange={(event) => setAddress(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && enabled) void save();
            }}
          />
          <button type="button" className="jellyfin-tab-btn" disabled={!enabled} onClick={() => void save()}>
            {t('common:save')}
          </button>
          <button
            type="button"
            className="jellyfin-tab-btn jellyfin-tab-btn-primary"
            disabled={!enabled}
            onClick={() => emitAppEvent('zelmo:navigate-view', { view: 'jellyfin' })}
          >
            {t('settings:jellyfin.openBtn')}
          </button>
        </div>
      </div>
      {enabled && (
        <section className="jellyfin-section" aria-labelledby="jellyfin-scrobbling-title">
          <h4 className="jellyfin-section-title" id="jellyfin-scrobbling-title">
            {t('settings:jellyfin.scrobblingTitle')}
          </h4>
          <p className="jellyfin-tab-text">{t('settings:jellyfin.scrobblingHint')}</p>
          <SettingSwitch
            label={t('settings:jellyfin.traktScrobble')}
            hint={t('settings:jellyfin.traktScrobbleHint')}
            checked={trakt}
            onChange={(on) => set({ jellyfinTraktScrobbleEnabled: on })}
          />
          <SettingSwitch
            label={t('settings:jellyfin.simklScrobble')}
            hint={t('settings:jellyfin.simklScrobbleHint')}
            checked={simkl}
            onChange={(on) => set({ jellyfinSimklScrobbleEnabled: on })}
          />
        </section>
      )}
      {enabled && (
        <section className="jellyfin-section" aria-labelledby="jellyfin-diagnostics-title">
          <h4 className="jellyfin-section-title" id="jellyfin-diagnostics-title">
            {t('settings:jellyfin.diagnosticsTitle')}
          </h4>
          <p className="jellyfin-tab-text">{t('settings:jellyfin.diagnosticsHint')}</p>
          <SettingSwitch
            label={t('settings:jellyfin.debugLogging')}
            hint={t('settings:jellyfin.debugLoggingHint')}
            checked={debug}
            onChange={(on) => {
              set({ jellyfinDebugLoggingEnabled: on });
              void setJellyfinDebugLogging(on);
            }}
          />
          <div className="jellyfin-tab-row">
            <button type="button" className="jellyfin-tab-btn" title={t('settings:jellyfin.openLogFileTitle')} onClick={() => void openJellyfinLogFile().catch(ignore)}>
              {t('settings:jellyfin.openLogFile')}
            </button>
            <button type="button" className="jellyfin-tab-btn" title={t('settings:jellyfin.openLogDirTitle')} onClick={() => void openJellyfinLogDir().catch(ignore)}>
              {t('settings:jellyfin.openLogDir')}
            </button>
            <button type="button" className="jellyfin-tab-btn" title={t('settings:jellyfin.clearLogFileTitle')} disabled={clearing === 'clearing'} onClick={() => void clearLog()}>
              {clearCaption}
            </button>
            <button type="button" className="jellyfin-tab-btn" title={t('settings:jellyfin.inspectDevtoolsHint')} onClick={() => void inspect()}>
              {t('settings:jellyfin.inspectDevtools')}
            </button>
          </div>
          {devtoolsError && (
            <p className="jellyfin-tab-error" role="alert">
              {t('settings:jellyfin.devtoolsError')}
            </p>
          )}
        </section>
      )}
    </section>
  );
}
