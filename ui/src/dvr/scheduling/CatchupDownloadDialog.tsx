// The paddings of a catch-up download, in whole minutes, before the
// programme is fetched from the provider's archive.
import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { wholeOrZero } from './scheduleRules';
import '../dashboard/dvrDashboard.css';
import './scheduling.css';

export interface CatchupDownloadDialogProps {
  programTitle: string;
  channelName: string;
  timeString: string;
  /** Minutes. */
  defaultStartPadding: number;
  defaultEndPadding: number;
  onConfirm(paddings: { startPadding: number; endPadding: number }): void;
  onCancel(): void;
}

function MinutesField(props: { label: string; hint: string; value: number; onChange(value: number): void }) {
  const id = useId();
  return (
    <div className="schedule-field">
      <label htmlFor={id} className="schedule-label">
        {props.label}
      </label>
      <input id={id} type="number" min={0} value={props.value} onChange={(event) => props.onChange(wholeOrZero(event.target.value))} />
      <p className="schedule-hint">{props.hint}</p>
    </div>
  );
}

export function CatchupDownloadDialog(props: CatchupDownloadDialogProps) {
  const { t } = useTranslation();
  const [start, setStart] = useState(() => wholeOrZero(props.defaultStartPadding));
  const [end, setEnd] = useState(() => wholeOrZero(props.defaultEndPadding));
  useEffect(() => {
    setStart(wholeOrZero(props.defaultStartPadding));
    setEnd(wholeOrZero(props.defaultEndPadding));
  }, [props.defaultStartPadding, props.defaultEndPadding]);

  return (
    <Dialog title={t('dvr:downloadCatchupProgram', { defaultValue: '📥 Download Catchup Program' })} onClose={props.onCancel} className="schedule-options-dialog catchup-download-dialog" backdrop>
      <div className="dvr-edit-programme schedule-programme">
        <span className="schedule-badges">
          <span className="schedule-badge">{props.channelName}</span>
          <span className="schedule-badge">{props.timeString}</span>
        </span>
        <strong className="schedule-programme-title">{props.programTitle}</strong>
      </div>
      <MinutesField label={t('dvr:startPaddingMinutes')} hint={t('dvr:startPaddingMinutesHint')} value={start} onChange={setStart} />
      <MinutesField label={t('dvr:endPaddingMinutes')} hint={t('dvr:endPaddingMinutesHint')} value={end} onChange={setEnd} />
      <footer className="modal-footer">
        <button type="button" className="modal-btn modal-btn-secondary" onClick={props.onCancel}>
          {t('common:cancel')}
        </button>
        <button type="button" className="modal-btn modal-btn-primary" onClick={() => props.onConfirm({ startPadding: start, endPadding: end })}>
          {t('dvr:download', { defaultValue: 'Download' })}
        </button>
      </footer>
    </Dialog>
  );
}
