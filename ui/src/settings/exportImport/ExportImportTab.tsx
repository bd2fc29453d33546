// Settings > Export / Import: the manual export, the automated-backup
// controls, the import (the file is read first, so the confirmation can say
// which programs and add-ons it would bring along) and the database health.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { desktopCommands } from '../../bridge/windowObjects/desktopCommands';
import { Dialog } from '../../common/Dialog';
import { requestDefaultBackupFolder } from '../../common/settings/desktopSettings';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { localizeNativeError } from '../../i18n';
import {
  chooseBackupFolder,
  exportBackupToFile,
  getAutoBackupDirectory,
  getLastAutoBackupAt,
  getLastAutoBackupError,
  hasCustomBackupDirectory,
  listBackupFiles,
  openBackupFolder,
  parseBackup,
  pickBackupText,
  programImports,
  restoreBackupText,
  runAutoBackupNow,
} from '../backup';
import { PassphrasePrompt, usePassphrasePrompt } from './PassphrasePrompt';
import { DbHealthSection } from './DbHealthSection';

type Status = { type: 'success' | 'error'; text: string } | null;
type PendingImport = { text: string; programs: string[] };

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const shown = (text: string) => localizeNativeError(text) || text;

function StatusLine({ status }: { status: Status }) {
  if (status === null) return null;
  return (
    <p className={`export-import-status export-import-status--${status.type}`} role={status.type === 'error' ? 'alert' : 'status'}>
      {status.text}
    </p>
  );
}

function ChoiceList(props: { label: string; value: number; choices: [number, string][]; onChoose(value: number): void }) {
  return (
    <label className="general-field">
      <span className="general-field-label">{props.label}</span>
      <select value={props.value} onChange={(e) => props.onChoose(Number(e.target.value))}>
        {props.choices.map(([value, text]) => (
          <option key={value} value={value}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

function useBackupFolder() {
  const [folder, setFolder] = useState<string | null>(null);
  const [custom, setCustom] = useState(false);
  const [count, setCount] = useState(0);
  const refresh = useCallback(async () => {
    try {
      const path = await getAutoBackupDirectory();
      setFolder(path);
      setCustom(hasCustomBackupDirectory());
      setCount((await listBackupFiles(path)).length);
    } catch {
      // The defaults stay: no path, no backups.
    }
  }, []);
  useEffect(() => void refresh(), [refresh]);
  return { folder, custom, count, refresh };
}

function AutoBackupSection() {
  const { t } = useTranslation();
  const intervals: [number, string][] = [
    [1, t('settings:exportImport.autoBackup.intervalOptions.1h')],
    [6, t('settings:exportImport.autoBackup.intervalOptions.6h')],
    [12, t('settings:exportImport.autoBackup.intervalOptions.12h')],
    [24, t('settings:exportImport.autoBackup.intervalOptions.24h')],
    [48, t('settings:exportImport.autoBackup.intervalOptions.48h')],
    [168, t('settings:exportImport.autoBackup.intervalOptions.168h')],
  ];
  const keepChoices: [number, string][] = [
    [1, t('settings:exportImport.autoBackup.maxOptions.1')],
    [3, t('settings:exportImport.autoBackup.maxOptions.3')],
    [5, t('settings:exportImport.autoBackup.maxOptions.5')],
    [10, t('settings:exportImport.autoBackup.maxOptions.10')],
    [20, t('settings:exportImport.autoBackup.maxOptions.20')],
  ];
  const enabled = useSettingsStore((s) => s.autoBackupEnabled !== false);
  const interval = useSettingsStore((s) => Number(s.autoBackupIntervalHours));
  const keep = useSettingsStore((s) => Number(s.autoBackupMaxBackups));
  const setAuto = useSettingsStore((s) => s.setAutoBackupSettings);
  const { folder, custom, count, refresh } = useBackupFolder();
  const [lastAt, setLastAt] = useState(getLastAutoBackupAt);
  const [lastError, setLastError] = useState(getLastAutoBackupError);
  const [running, setRunning] = useState(false);
  const [status, setStatus] = useState<Status>(null);

  const choose = async () => {
    try {
      if ((await chooseBackupFolder()) !== null) await refresh();
    } catch (error) {
      setStatus({ type: 'error', text: shown(errorText(error)) });
    }
  };
  const useDefault = async () => {
    try {
      const now = await requestDefaultBackupFolder();
      useSettingsStore.setState({ autoBackupDirectory: typeof now === 'string' ? now : '' });
      await refresh();
    } catch (error) {
      setStatus({ type: 'error', text: shown(errorText(error)) });
    }
  };
  const backUpNow = async () => {
    setStatus(null);
    setRunning(true);
    try {
      const answer = await runAutoBackupNow();
      if (answer.success) {
        setStatus({ type: 'success', text: t('settings:exportImport.autoBackup.backupNowSuccess', { filePath: answer.filePath }) });
        setLastAt(Date.now());
        setLastError(null);
      } else {
        setStatus({ type: 'error', text: t('settings:exportImport.autoBackup.backupNowError', { error: answer.error }) });
      }
    } catch (error) {
      setStatus({ type: 'error', text: errorText(error) });
    } finally {
      setRunning(false);
      await refresh();
    }
  };

  return (
    <section className="playback-card" aria-labelledby="export-import-auto">
      <h4 className="playback-card-title" id="export-import-auto">
        {t('settings:exportImport.autoBackup.title')}
      </h4>
      <p className="general-hint">{t('settings:exportImport.autoBackup.description')}</p>
      <label className="export-import-check">
        <input type="checkbox" checked={enabled} onChange={(e) => setAuto({ enabled: e.target.checked })} />
        {t('settings:exportImport.autoBackup.enabled')}
      </label>
      {enabled && (
        <div className="export-import-row">
          <ChoiceList label={t('settings:exportImport.autoBackup.intervalLabel')} value={interval} choices={intervals} onChoose={(hours) => setAuto({ intervalHours: hours })} />
          <ChoiceList label={t('settings:exportImport.autoBackup.maxBackupsLabel')} value={keep} choices={keepChoices} onChoose={(n) => setAuto({ maxBackups: n })} />
        </div>
      )}
      <p className="general-field-label">
        {t('settings:exportImport.autoBackup.folderLabel')}{' '}
        {custom && <span className="export-import-badge">{t('settings:exportImport.autoBackup.customFolderBadge')}</span>}
      </p>
      <div className="export-import-row">
        <button type="button" className="general-btn" onClick={() => void choose()}>
          {t('settings:exportImport.autoBackup.chooseFolder')}
        </button>
        {custom && (
          <button type="button" className="general-btn" onClick={() => void useDefault()}>
            {t('settings:exportImport.autoBackup.useDefaultFolder')}
          </button>
        )}
        <button type="button" className="general-btn general-btn--primary" disabled={running} onClick={() => void backUpNow()}>
          {running ? t('settings:exportImport.autoBackup.processing') : t('settings:exportImport.autoBackup.backupNow')}
        </button>
        {folder !== null && (
          <button type="button" className="general-btn" onClick={() => void openBackupFolder()}>
            {t('settings:exportImport.autoBackup.openFolder')}
          </button>
        )}
      </div>
      <StatusLine status={status} />
      <p className="general-hint">
        {t('settings:exportImport.autoBackup.lastBackup', {
          time: lastAt === null ? t('settings:exportImport.autoBackup.never') : new Date(lastAt).toLocaleString(),
        })}
      </p>
      {lastError !== null && <p className="export-import-status export-import-status--error">{lastError}</p>}
      {folder !== null && <p className="export-import-path">{folder}</p>}
      <p className="general-hint">{t('settings:exportImport.autoBackup.backupCount', { count })}</p>
    </section>
  );
}

export function ExportImportTab() {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<Status>(null);
  const [passphrase, setPassphrase] = useState('');
  const [pending, setPending] = useState<PendingImport | null>(null);
  const [withPrograms, setWithPrograms] = useState(false);
  const [askRestart, setAskRestart] = useState(false);
  const [leftOut, setLeftOut] = useState<string[]>([]);
  const prompt = usePassphrasePrompt();

  const exportNow = async () => {
    setStatus(null);
    setBusy(true);
    const answer = await exportBackupToFile(passphrase === '' ? {} : { passphrase });
    if (answer.success) setStatus({ type: 'success', text: t('settings:importExport.exportSuccess', { filePath: answer.filePath }) });
    else setStatus({ type: 'error', text: shown(answer.error) });
    setBusy(false);
  };

  // The file is read before the confirmation, so that it can list what the file would make the program run.
  const pickImport = async () => {
    setStatus(null);
    try {
      const text = await pickBackupText();
      setWithPrograms(false);
      setPending({ text, programs: programImports(parseBackup(text)) });
    } catch (error) {
      setStatus({ type: 'error', text: shown(errorText(error)) });
    }
  };

  const importNow = async () => {
    if (pending === null) return;
    const { text } = pending;
    setPending(null);
    setStatus(null);
    setBusy(true);
    const answer = await restoreBackupText(text, { importPrograms: withPrograms, askPassphrase: prompt.ask });
    if (answer.success) {
      setLeftOut(answer.leftOut ?? []);
      setAskRestart(true);
    } else setStatus({ type: 'error', text: shown(answer.error) });
    setBusy(false);
  };

  const restartNow = () => {
    setAskRestart(false);
    setTimeout(() => void desktopCommands.relaunchApp().catch(() => undefined), 100);
  };

  return (
    <section className="settings-tab-panel general-tab" data-tab="export-import" aria-label={t('settings:tabs.export-import')}>
      <section className="playback-card" aria-labelledby="export-import-title">
        <h3 className="settings-tab-title" id="export-import-title">
          {t('settings:exportImport.title')}
        </h3>
        <p className="general-hint">{t('settings:exportImport.description')}</p>
        <StatusLine status={status} />
      </section>
      <section className="playback-card" aria-labelledby="export-import-export">
        <h4 className="playback-card-title" id="export-import-export">
          {t('settings:exportImport.exportTitle')}
        </h4>
        <p className="general-hint">{t('settings:exportImport.exportDescription')}</p>
        <p className="export-import-warning">{t('settings:exportImport.exportWarning')}</p>
        <label className="general-field">
          <span className="general-field-label">{t('settings:exportImport.passphraseLabel')}</span>
          <input className="modal-input" type="password" autoComplete="new-password" value={passphrase} onChange={(e) => setPassphrase(e.target.value)} />
        </label>
        <button type="button" className="general-btn general-btn--primary" disabled={busy} onClick={() => void exportNow()}>
          {busy ? t('settings:exportImport.processing') : t('settings:exportImport.exportBtn')}
        </button>
      </section>
      <AutoBackupSection />
      <section className="playback-card" aria-labelledby="export-import-import">
        <h4 className="playback-card-title" id="export-import-import">
          {t('settings:exportImport.importTitle')}
        </h4>
        <p className="general-hint">{t('settings:exportImport.importDescription')}</p>
        <p className="export-import-caution">{t('settings:exportImport.importWarning')}</p>
        <button type="button" className="general-btn" disabled={busy} onClick={() => void pickImport()}>
          {busy ? t('settings:exportImport.processing') : t('settings:exportImport.importBtn')}
        </button>
      </section>
      <DbHealthSection onError={(text) => setStatus({ type: 'error', text })} />
      {pending !== null && (
        <Dialog title={t('settings:exportImport.confirmTitle')} role="alertdialog" backdrop onClose={() => setPending(null)}>
          <p>{t('settings:exportImport.confirmMessage')}</p>
          {pending.programs.length > 0 && (
            <>
              <p>{t('settings:exportImport.programsListed')}</p>
              <ul className="export-import-programs">
                {pending.programs.map((name) => (
                  <li key={name}>{name}</li>
                ))}
              </ul>
              <label className="export-import-check">
                <input type="checkbox" checked={withPrograms} onChange={(e) => setWithPrograms(e.target.checked)} />
                {t('settings:exportImport.importPrograms')}
              </label>
            </>
          )}
          <div className="export-import-actions">
            <button type="button" className="general-btn" onClick={() => setPending(null)}>
              {t('settings:exportImport.cancel')}
            </button>
            <button type="button" className="general-btn export-import-danger" onClick={() => void importNow()}>
              {t('settings:exportImport.continue')}
            </button>
          </div>
        </Dialog>
      )}
      {askRestart && (
        <Dialog title={t('settings:exportImport.restartTitle')} role="alertdialog" backdrop onClose={() => setAskRestart(false)}>
          <p>{t('settings:exportImport.restartMessage')}</p>
          {leftOut.length > 0 && (
            <>
              <p>{t('settings:importExport.leftOutTitle')}</p>
              <ul className="export-import-left-out">
                {leftOut.map((item) => (
                  <li key={item}>{item}</li>
                ))}
              </ul>
            </>
          )}
          <p>{t('settings:exportImport.restartQuestion')}</p>
          <div className="export-import-actions">
            <button type="button" className="general-btn" onClick={() => setAskRestart(false)}>
              {t('settings:exportImport.restartLater')}
            </button>
            <button type="button" className="general-btn export-import-go" onClick={restartNow}>
              {t('settings:exportImport.restartNow')}
            </button>
          </div>
        </Dialog>
      )}
      <PassphrasePrompt prompt={prompt} />
    </section>
  );
}
