// The bar's quick recording of the playing channel: a clash check for five
// minutes from now first (a one-connection source that records already can
// not also play), then the options, then the schedule. "Stop & Record" stops
// playback before scheduling, so the recording gets the only connection.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { emitAppEvent } from '../../common/pageEvents';
import { addToast } from '../../common/toastStore';
import { useModalDialog } from '../../common/useModalDialog';
import { detectScheduleConflicts, failureText, scheduleRecording } from '../../dvr';
import { clampDuration, MAX_QUICK_RECORD_MINUTES, QUICK_RECORD_MINUTES, quickRecordRequest, type QuickRecordChannel } from './quickRecordRules';
import './quickRecord.css';

export interface QuickRecordButtonProps {
  channel: QuickRecordChannel;
  /** The programme on now, the default title. */
  programTitle: string | null;
  disabled: boolean;
  /** The classic layout's button; the clean one shows "- DVR". */
  classic: boolean;
  onStopPlayback(): Promise<unknown>;
}

const nowSec = () => Math.floor(Date.now() / 1000);
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export function QuickRecordButton({ channel, programTitle, disabled, classic, onStopPlayback }: QuickRecordButtonProps) {
  const { t } = useTranslation();
  const { showConfirmThree, ModalComponent } = useModalDialog();
  // `clashAccepted`: the user saw the clash and chose to record all the same.
  const [options, setOptions] = useState<{ stopFirst: boolean; clashAccepted: boolean } | null>(null);
  const [title, setTitle] = useState('');
  const [minutes, setMinutes] = useState(String(QUICK_RECORD_MINUTES));
  const [untilStop, setUntilStop] = useState(false);
  const [starting, setStarting] = useState(false);
  const name = String(channel.name ?? '');

  const open = (stopFirst: boolean, clashAccepted: boolean) => {
    setTitle('');
    setMinutes(String(QUICK_RECORD_MINUTES));
    setUntilStop(false);
    setOptions({ stopFirst, clashAccepted });
  };
  const ask = async () => {
    const start = nowSec();
    const check = await detectScheduleConflicts(quickRecordRequest(channel, '', start, QUICK_RECORD_MINUTES));
    if (!check.hasConflict) return open(false, false);
    const message = (check.message ?? '').replace(/^\s*conflict:\s*/i, '').trim();
    showConfirmThree(
      t('player:schedulingConflict'),
      message === '' ? t('player:schedulingConflictMsg') : message,
      () => open(true, true),
      () => open(false, true),
      undefined,
      t('player:stopAndRecord'),
      t('player:ignore'),
      t('player:cancel'),
    );
  };
  const start = async () => {
    if (options === null) return;
    const { stopFirst, clashAccepted } = options;
    const length = untilStop ? 'untilStop' : clampDuration(minutes);
    setOptions(null);
    setStarting(true);
    try {
      if (stopFirst) await onStopPlayback();
      const typed = title.trim();
      const recordTitle = typed !== '' ? typed : programTitle !== null && programTitle !== '' ? programTitle : t('player:quickRecordTitle', { name });
      await scheduleRecording(quickRecordRequest(channel, recordTitle, nowSec(), length), { recordAnyway: clashAccepted });
      if (stopFirst) {
        emitAppEvent('zelmo:navigate-view', { view: 'dvr' });
        await pause(100);
      }
      const detail = length === 'untilStop' ? t('player:recordUntilStopScheduled') : t('player:recordingScheduledMsg', { minutes: length });
      addToast(t('player:quickRecordOutcome', { title: t('player:recordingScheduled'), detail }), 'success');
    } catch (error) {
      const detail = failureText(error, t('player:failedToStartRecording'));
      addToast(t('player:quickRecordOutcome', { title: t('player:recordingFailed'), detail }), 'error');
    } finally {
      setStarting(false);
    }
  };

  const label = classic ? t('player:quickRecord') : t('player:quickRecordDvr');
  return (
    <>
      <button
        type="button"
        className={`now-playing-quick-record${starting ? ' starting' : ''}`}
        title={label}
        aria-label={label}
        disabled={disabled || starting}
        onClick={() => void ask()}
      >
        {classic ? '●' : t('player:dvrButton')}
      </button>
      <ModalComponent />
      {options !== null && (
        <Dialog title={t('player:quickRecord')} onClose={() => setOptions(null)} backdrop className="quick-record-dialog">
          <form
            className="quick-record-form"
            onSubmit={(event) => {
              event.preventDefault();
              void start();
            }}
          >
            <p className="quick-record-channel">{t('player:recordChannel', { name })}</p>
            <label className="quick-record-field">
              <span>{t('player:recordingTitle')}</span>
              <input type="text" className="modal-input" value={title} placeholder={programTitle || t('player:quickRecordTitle', { name })} onChange={(e) => setTitle(e.target.value)} />
            </label>
            <label className="quick-record-check">
              <input type="checkbox" checked={untilStop} onChange={(e) => setUntilStop(e.target.checked)} />
              <span>{t('player:recordUntilStop')}</span>
            </label>
            <label className="quick-record-field">
              <span>{t('player:durationMinutes')}</span>
              <input
                type="number"
                className="modal-input"
                min={1}
                max={MAX_QUICK_RECORD_MINUTES}
                value={minutes}
                disabled={untilStop}
                onChange={(e) => setMinutes(e.target.value)}
                onBlur={() => setMinutes(String(clampDuration(minutes)))}
              />
            </label>
            <div className="quick-record-actions">
              <button type="button" className="modal-btn modal-btn-secondary quick-record-cancel" onClick={() => setOptions(null)}>
                {t('player:cancel')}
              </button>
              <button type="submit" className="modal-btn modal-btn-primary quick-record-start">
                {t('player:startRecording')}
              </button>
            </div>
          </form>
        </Dialog>
      )}
    </>
  );
}
