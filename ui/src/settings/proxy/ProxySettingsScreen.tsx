// Settings > Proxy: routes the program's traffic through one SOCKS5 proxy.
// The form edits the overlay's copy only; "Save & Apply Proxy" writes the
// settings once, has the desktop apply them, and restarts the program, as
// every request, child process and player must start over with the proxy.
// Saved profiles are written as they change. Passwords go to the settings
// file only, which keeps them protected; never to a toast or a log line.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../bridge';
import { desktopCommands } from '../../bridge/windowObjects/desktopCommands';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import {
  applyPatch,
  disablePatch,
  formOf,
  initialProfileId,
  newProfile,
  profileChanged,
  proposedName,
  readStoredProxy,
  unsaved,
  updatedProfiles,
  type ProxyForm,
  type ProxyProfile,
} from './proxyForm';
import { ProfileNameDialog, ProxyDiagnostics, ProxyFaq, ProxyQuestion, ProxyStatusCard, type TestResult } from './ProxySections';
import { SettingSwitch } from '../security/SettingSwitch';
import './proxy.css';

const FLASH_MS = 3000;

type ApplyStatus = 'idle' | 'success' | 'error';
type OpenDialog = 'apply' | 'disable' | 'newProfile' | 'deleteProfile' | null;

const FORM_KEYS: Record<keyof ProxyForm, string> = {
  enabled: 'socks5ProxyEnabled',
  server: 'socks5ProxyServer',
  username: 'socks5ProxyUsername',
  password: 'socks5ProxyPassword',
};

async function writeSettings(patch: Record<string, unknown>): Promise<void> {
  if (window.storage === undefined) throw new Error('no settings file');
  await window.storage.updateSettings(patch);
}

export function ProxySettingsScreen({ overlay }: SettingsScreenProps) {
  const { t } = useTranslation();
  const stored = useMemo(() => readStoredProxy(overlay.values), [overlay.values]);
  // What the settings file holds: the form is compared with it, and the
  // status card and the connection test follow it, not the form.
  const [saved, setSaved] = useState<ProxyForm>(() => formOf(stored));
  const [form, setForm] = useState<ProxyForm>(() => formOf(stored));
  const [profiles, setProfiles] = useState<ProxyProfile[]>(stored.profiles);
  const [chosenId, setChosenId] = useState(() => initialProfileId(stored));
  const [status, setStatus] = useState<ApplyStatus>('idle');
  const [busy, setBusy] = useState(false);
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<TestResult>(null);
  const [flash, setFlash] = useState('');
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const flashTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // The overlay reads the settings file after the screen is first drawn: the
  // screen starts over from them until the user has touched the form.
  const touched = useRef(false);
  useEffect(() => {
    if (touched.current) return;
    setSaved(formOf(stored));
    setForm(formOf(stored));
    setProfiles(stored.profiles);
    setChosenId(initialProfileId(stored));
  }, [stored]);

  useEffect(() => () => {
    if (flashTimer.current !== null) clearTimeout(flashTimer.current);
  }, []);

  const showFlash = (message: string) => {
    if (flashTimer.current !== null) clearTimeout(flashTimer.current);
    setFlash(message);
    flashTimer.current = setTimeout(() => setFlash(''), FLASH_MS);
  };

  const chosen = profiles.find((profile) => profile.id === chosenId);
  const changed = profileChanged(form, chosen);
  const formDiffers = unsaved(form, saved);

  const editForm = (patch: Partial<ProxyForm>) => {
    touched.current = true;
    setForm((current) => ({ ...current, ...patch }));
    for (const field of Object.keys(FORM_KEYS) as (keyof ProxyForm)[]) {
      if (field in patch) overlay.change(FORM_KEYS[field], patch[field]);
    }
    setStatus('idle');
  };

  const writeProfiles = (list: ProxyProfile[], id: string) => {
    touched.current = true;
    setProfiles(list);
    setChosenId(id);
    overlay.change('socks5ProxyProfiles', list);
    overlay.change('socks5ProxyActiveProfileId', id === '' ? null : id);
    // A profile that did not reach the file stays on screen; Apply writes the list again.
    writeSettings({ socks5ProxyProfiles: list, socks5ProxyActiveProfileId: id === '' ? null : id }).catch(() => undefined);
  };

  const choose = (id: string) => {
    touched.current = true;
    setChosenId(id);
    overlay.change('socks5ProxyActiveProfileId', id === '' ? null : id);
    const profile = profiles.find((entry) => entry.id === id);
    if (profile === undefined) return;
    editForm({ server: profile.server, username: profile.username, password: profile.password ?? '' });
    setFlash('');
  };

  const saveNew = (name: string) => {
    const profile = newProfile(name, form);
    if (profile === null) return;
    writeProfiles([...profiles, profile], profile.id);
    setDialog(null);
    showFlash(t('settings:proxy.profileSaved'));
  };

  const update = () => {
    if (chosen === undefined) return;
    writeProfiles(updatedProfiles(profiles, chosen.id, form), chosen.id);
    showFlash(t('settings:proxy.profileUpdated'));
  };

  const remove = () => {
    if (chosen === undefined) return;
    writeProfiles(
      profiles.filter((profile) => profile.id !== chosen.id),
      '',
    );
    setDialog(null);
    showFlash(t('settings:proxy.profileDeleted'));
  };

  // Writes, has the desktop apply, and restarts; nothing restarts after a failure.
  const applyAndRestart = async (patch: Record<string, unknown>, next: ProxyForm) => {
    setBusy(true);
    setStatus('idle');
    setDialog(null);
    try {
      await writeSettings(patch);
      setSaved(next);
      await invoke('update_proxy_settings');
      setStatus('success');
      await desktopCommands.relaunchApp();
    } catch {
      setStatus('error');
      throw new Error('not applied');
    } finally {
      setBusy(false);
    }
  };

  const apply = () => {
    editForm(form);
    applyAndRestart(applyPatch(form, profiles, chosenId), form).catch(() => undefined);
  };

  const disable = () => {
    editForm({ enabled: false });
    const next = { ...saved, enabled: false };
    applyAndRestart(disablePatch(profiles, chosenId), next).catch(() => {
      // The proxy is still on: the box says so again.
      setForm((current) => ({ ...current, enabled: true }));
      overlay.change('socks5ProxyEnabled', true);
      setStatus('error');
    });
  };

  const toggle = (on: boolean) => {
    if (!on && saved.enabled) {
      setDialog('disable');
      return;
    }
    editForm({ enabled: on });
  };

  const runTest = async () => {
    setTesting(true);
    setResult(null);
    try {
      const ip = await invoke<string>('test_proxy_connection');
      setResult({ ok: true, ip: String(ip) });
    } catch (error) {
      setResult({ ok: false, error: error instanceof Error ? error.message : String(error ?? '') });
    } finally {
      setTesting(false);
    }
  };

  const off = !form.enabled;
  const applyLabel = busy
    ? t('settings:proxy.saving')
    : status === 'success'
      ? t('settings:proxy.saved')
      : status === 'error'
        ? t('settings:proxy.failed')
        : t('settings:proxy.saveProxy');
  const applyClass = status === 'success' ? 'success' : status === 'error' ? 'error' : 'save-btn';
  const closeDialog = () => setDialog(null);
  // One text field of the form (drawn in place, so typing keeps the focus);
  // the password's is hidden and never offered to autofill.
  const textField = (field: 'server' | 'username' | 'password', label: string, placeholder: string, hint?: string) => (
    <div className="proxy-field">
      <label htmlFor={`proxy-${field}`}>{label}</label>
      <input
        id={`proxy-${field}`}
        className="proxy-input"
        type={field === 'password' ? 'password' : 'text'}
        autoComplete={field === 'password' ? 'new-password' : 'off'}
        spellCheck={false}
        disabled={off}
        placeholder={placeholder}
        value={form[field]}
        onChange={(event) => editForm({ [field]: event.target.value })}
      />
      {hint !== undefined && <small className="proxy-hint">{hint}</small>}
    </div>
  );

  return (
    <section className="settings-tab-panel proxy-tab" data-tab="proxy" aria-labelledby="proxy-title">
      <ProxyStatusCard enabled={saved.enabled} server={saved.server} />

      <section className="proxy-section" aria-labelledby="proxy-title">
        <h3 className="settings-tab-title" id="proxy-title">
          {t('settings:proxy.title')}
        </h3>
        <p className="proxy-section-sub">{t('settings:proxy.description')}</p>

        <SettingSwitch
          label={t('settings:proxy.enableProxy')}
          hint={t('settings:proxy.enableProxyHint')}
          checked={form.enabled}
          disabled={busy}
          onChange={toggle}
        />

        <div className="proxy-field">
          <div className="proxy-field-head">
            <label htmlFor="proxy-profile">{t('settings:proxy.savedProxies')}</label>
            {flash !== '' && (
              <span className="proxy-flash" role="status">
                ✓ {flash}
              </span>
            )}
          </div>
          <div className="proxy-profile-row">
            <select
              id="proxy-profile"
              className="proxy-input"
              value={chosenId}
              disabled={off}
              onChange={(event) => choose(event.target.value)}
            >
              <option value="">
                {profiles.length === 0 ? t('settings:proxy.noSavedProxies') : t('settings:proxy.customOrUnsaved')}
              </option>
              {profiles.map((profile) => (
                <option key={profile.id} value={profile.id}>
                  {`${profile.name} (${profile.server})`}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="proxy-btn"
              disabled={off || form.server.trim() === ''}
              onClick={() => setDialog('newProfile')}
            >
              + {t('settings:proxy.saveAsNew')}
            </button>
            {chosen !== undefined && (
              <>
                <button type="button" className="proxy-btn" disabled={off || !changed} onClick={update}>
                  {t('settings:proxy.updateProfile')}
                </button>
                <button
                  type="button"
                  className="proxy-btn proxy-btn--danger"
                  disabled={off}
                  onClick={() => setDialog('deleteProfile')}
                >
                  {t('settings:proxy.deleteProfile')}
                </button>
              </>
            )}
          </div>
          <small className="proxy-hint">{t('settings:proxy.savedProxiesHint')}</small>
        </div>

        {textField(
          'server',
          t('settings:proxy.serverAddress'),
          t('settings:proxy.serverPlaceholder'),
          t('settings:proxy.serverHint'),
        )}
        <div className="proxy-field-pair">
          {textField('username', t('settings:proxy.username'), t('settings:proxy.usernamePlaceholder'))}
          {textField('password', t('settings:proxy.password'), t('settings:proxy.passwordPlaceholder'))}
        </div>
        <div className="proxy-apply-row">
          <button type="button" className={`proxy-apply ${applyClass}`} disabled={busy} onClick={() => setDialog('apply')}>
            {applyLabel}
          </button>
        </div>
      </section>

      <ProxyDiagnostics
        storedEnabled={saved.enabled}
        unsaved={formDiffers}
        running={testing}
        result={result}
        onRun={() => void runTest()}
      />
      <ProxyFaq />
      <p className="settings-disclaimer">{t('settings:proxy.disclaimer')}</p>

      {dialog === 'apply' && (
        <ProxyQuestion
          title={t('settings:proxy.restartRequired')}
          messages={[t('settings:proxy.restartMsg'), t('settings:proxy.restartQuestion')]}
          confirmText={t('settings:proxy.saveAndRestart')}
          onConfirm={apply}
          onClose={closeDialog}
        />
      )}
      {dialog === 'disable' && (
        <ProxyQuestion
          title={t('settings:proxy.restartRequiredDisable')}
          messages={[t('settings:proxy.restartDisableMsg'), t('settings:proxy.disableQuestion')]}
          confirmText={t('settings:proxy.disableAndRestart')}
          danger
          onConfirm={disable}
          onClose={closeDialog}
        />
      )}
      {dialog === 'newProfile' && (
        <ProfileNameDialog
          initialName={proposedName(chosen, t('settings:proxy.copySuffix'))}
          onSave={saveNew}
          onClose={closeDialog}
        />
      )}
      {dialog === 'deleteProfile' && chosen !== undefined && (
        <ProxyQuestion
          title={t('settings:proxy.deleteProfileModalTitle')}
          messages={[t('settings:proxy.deleteProfileConfirm', { name: chosen.name })]}
          confirmText={t('common:delete')}
          danger
          onConfirm={remove}
          onClose={closeDialog}
        />
      )}
    </section>
  );
}
