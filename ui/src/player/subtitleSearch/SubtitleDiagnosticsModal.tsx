// What a user copies for a support request about subtitles: the page's
// subtitle activity log beside the player's own log, and the support bundle.
// Every copied text is masked (diagnosticsText.ts).
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { addonSubtitleTrace, clearSubLogs, subscribeSubLogs } from '../../addons';
import { copyText } from '../../common/clipboard';
import { Dialog } from '../../common/Dialog';
import { errorMessage } from '../../common/redact';
import { Bridge } from '../Bridge';
import { activityLines, allLogsText, supportBundleText, type SupportBundle } from './diagnosticsText';

const MPV_TAIL = 600;
const BUNDLE_LINES = 1200;
const COPIED_MS = 1500;

let version = 0;
const subscribe = (listener: () => void) =>
  subscribeSubLogs(() => {
    version += 1;
    listener();
  });

export function SubtitleDiagnosticsModal({ isOpen, onClose }: { isOpen: boolean; onClose(): void }) {
  const { t } = useTranslation();
  useSyncExternalStore(subscribe, () => version);
  const entries = addonSubtitleTrace;
  const appLog = activityLines(entries);
  const [mpvLog, setMpvLog] = useState('');
  const [mpvPath, setMpvPath] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [verbose, setVerbose] = useState(false);
  const [copied, setCopied] = useState<string | null>(null);
  const [bundleBusy, setBundleBusy] = useState(false);
  const appArea = useRef<HTMLTextAreaElement>(null);

  const readLog = useCallback(async () => {
    try {
      const answer = (await Bridge.getMpvLog(MPV_TAIL)) as { log?: string; path?: string } | null;
      setMpvLog(typeof answer?.log === 'string' ? answer.log : '');
      setMpvPath(typeof answer?.path === 'string' ? answer.path : '');
      setError(null);
    } catch (failure) {
      setError(t('subtitles:failedReadMpvLog', { error: errorMessage(failure) }));
    }
  }, [t]);

  useEffect(() => {
    if (isOpen) void readLog();
  }, [isOpen, readLog]);
  useEffect(() => {
    const area = appArea.current;
    if (area !== null) area.scrollTop = area.scrollHeight;
  }, [appLog]);

  const copy = async (which: string, text: string) => {
    try {
      await copyText(text);
      setCopied(which);
      setTimeout(() => setCopied((current) => (current === which ? null : current)), COPIED_MS);
    } catch (failure) {
      setError(errorMessage(failure));
    }
  };
  const copyBundle = async () => {
    setBundleBusy(true);
    try {
      const bundle = (await Bridge.getSupportBundle(BUNDLE_LINES)) as SupportBundle;
      await copy('bundle', supportBundleText(bundle ?? {}, appLog));
    } catch (failure) {
      setError(t('subtitles:failedSupportBundle', { error: errorMessage(failure) }));
    } finally {
      setBundleBusy(false);
    }
  };
  const toggleVerbose = async () => {
    try {
      await Bridge.setMpvVerboseLogging(!verbose);
      setVerbose(!verbose);
    } catch (failure) {
      setError(errorMessage(failure));
    }
    await readLog();
  };

  if (!isOpen) return null;
  const label = (which: string, text: string) => (copied === which ? t('subtitles:copied') : text);
  return (
    <Dialog title={t('subtitles:diagnosticsTitle')} onClose={onClose} backdrop className="subtitle-diagnostics">
      {error !== null && <p className="subtitle-search-error" role="alert">{error}</p>}
      <div className="subtitle-diagnostics-logs">
        <label className="subtitle-diagnostics-log">
          <span className="subtitle-search-heading">{t('subtitles:appJsLog', { count: entries.length })}</span>
          <textarea ref={appArea} readOnly value={appLog !== '' ? appLog : t('subtitles:noDiagnostics')} />
        </label>
        <label className="subtitle-diagnostics-log">
          <span className="subtitle-search-heading">{t('subtitles:mpvLog')}{mpvPath !== '' && ` (${mpvPath})`}</span>
          <textarea readOnly value={mpvLog !== '' ? mpvLog : t('subtitles:mpvLogEmpty')} />
        </label>
      </div>
      <div className="subtitle-diagnostics-actions">
        <button type="button" className="modal-btn" onClick={() => void copy('all', allLogsText(appLog, mpvLog, mpvPath))}>{label('all', t('subtitles:copyAll'))}</button>
        <button type="button" className="modal-btn modal-btn-secondary" onClick={() => void copy('app', appLog)}>{label('app', t('subtitles:copyAppLog'))}</button>
        <button type="button" className="modal-btn modal-btn-secondary" title={t('subtitles:copySupportBundleTitle')} disabled={bundleBusy} onClick={() => void copyBundle()}>
          {bundleBusy ? t('subtitles:loading') : label('bundle', t('subtitles:copySupportBundle'))}
        </button>
        <button type="button" className="modal-btn modal-btn-secondary" onClick={() => void copy('mpv', mpvLog)}>{label('mpv', t('subtitles:copyMpvLog'))}</button>
        <button type="button" className="modal-btn modal-btn-secondary" aria-pressed={verbose} onClick={() => void toggleVerbose()}>{verbose ? t('subtitles:verboseOn') : t('subtitles:enableVerbose')}</button>
        <button type="button" className="modal-btn modal-btn-secondary" onClick={() => void readLog()}>{t('subtitles:refreshMpvLog')}</button>
        <button type="button" className="modal-btn modal-btn-secondary" onClick={clearSubLogs}>{t('subtitles:clearAppLog')}</button>
      </div>
    </Dialog>
  );
}
