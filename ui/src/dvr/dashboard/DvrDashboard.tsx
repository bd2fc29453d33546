// The DVR screen: its top bar (tabs with their counts, how many record now),
// the scheduled tab with the schedule editor and the cancel question, the
// recorded files, and the settings tab.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../../common/uiStore';
import { useModalDialog } from '../../common/useModalDialog';
import { DownloadsTab, useDownloadsStore } from '../../downloads';
import { cancelRecording, updateScheduleSettings, type DvrRecording, type DvrSchedule } from '../dvrOperations';
import { recurrenceValue, type EditValues } from './scheduleRules';
import { LoadingState } from './cardParts';
import { EditScheduleModal } from './EditScheduleModal';
import { ScheduledRecordingsTab } from './ScheduledRecordingsTab';
import { useDvrDashboardData } from './useDvrDashboardData';
import { DvrSettingsTab } from '../settings/DvrSettingsTab';
import { RecordedRecordingsTab } from '../recorded/RecordedRecordingsTab';
import './dvrDashboard.css';

const DVR_TABS = ['scheduled', 'recorded', 'downloads', 'settings'] as const;
type DvrTab = (typeof DVR_TABS)[number];
const TAB_LABELS: Record<DvrTab, string> = {
  scheduled: 'dvr:scheduled',
  recorded: 'dvr:recordings',
  downloads: 'dvr:downloads',
  settings: 'dvr:settingsTab',
};

interface Props {
  /** Plays a recording (a row of the recordings, or one built for a running capture). */
  onPlay?(recording: DvrRecording): void;
  onClose(): void;
}

export function DvrDashboard({ onPlay, onClose }: Props) {
  const { t } = useTranslation();
  const data = useDvrDashboardData();
  const clockFormat = useEpgClockFormat();
  const dialogs = useModalDialog();
  const [tab, setTab] = useState<DvrTab>('scheduled');
  const [editing, setEditing] = useState<DvrSchedule | null>(null);

  const recordingCount = data.scheduled.filter((schedule) => schedule.status === 'recording').length;
  const plannedCount = data.scheduled.filter((schedule) => schedule.status === 'scheduled').length;
  // The Downloads badge counts what downloads now, else (dimmed) every listed download.
  const downloadCount = useDownloadsStore((state) => state.downloads.length);
  const downloadingCount = useDownloadsStore((state) => state.downloads.filter((d) => d.status === 'downloading').length);
  const failed = (message: string) => dialogs.showError(t('common:contextMenu.error'), message);

  const confirmCancel = (schedule: DvrSchedule) =>
    dialogs.showConfirm(
      t('dvr:cancelRecording'),
      t('dvr:cancelRecordingConfirm'),
      async () => {
        let done = false;
        try {
          done = await cancelRecording(schedule.id);
        } catch {
          // Told below, like a refusal: the row stays as it was.
        }
        if (!done) failed(t('dvr:failedToCancelRecording'));
        await data.reload(true);
      },
      undefined,
      t('dvr:cancelRecording'),
      t('common:keep'),
    );

  const save = async (schedule: DvrSchedule, values: EditValues): Promise<boolean> => {
    try {
      await updateScheduleSettings(schedule.id, values.startPadding, values.endPadding, recurrenceValue(values));
    } catch {
      failed(t('dvr:failedToUpdateSchedule'));
      return false;
    }
    await data.reload(false);
    return true;
  };

  return (
    <div className="dvr-dashboard">
      <header className="dvr-topbar">
        <h2 className="dvr-title">{t('nav:items.dvr')}</h2>
        <div className="dvr-tabs" role="tablist" aria-label={t('nav:items.dvr')}>
          {DVR_TABS.map((id) => (
            <button
              key={id}
              type="button"
              role="tab"
              id={`dvr-tab-${id}`}
              aria-selected={tab === id}
              aria-controls="dvr-panel"
              className={`dvr-tab${tab === id ? ' active' : ''}`}
              onClick={() => setTab(id)}
            >
              {t(TAB_LABELS[id])}
              {id === 'scheduled' && plannedCount > 0 && <span className="dvr-tab-badge">{plannedCount}</span>}
              {id === 'recorded' && data.recorded.length > 0 && (
                <span className="dvr-tab-badge">{data.recorded.length}</span>
              )}
              {id === 'downloads' && downloadCount > 0 && (
                <span className={`dvr-tab-badge${downloadingCount > 0 ? '' : ' quiet'}`}>
                  {downloadingCount > 0 ? downloadingCount : downloadCount}
                </span>
              )}
            </button>
          ))}
        </div>
        {recordingCount > 0 && (
          <span className="dvr-active" role="status">
            <span className="dvr-active-dot" aria-hidden="true" />
            {t('dvr:activeCount', { n: recordingCount })}
          </span>
        )}
        <button
          type="button"
          className="dvr-close"
          title={t('common:close')}
          aria-label={t('common:close')}
          onClick={onClose}
        >
          ×
        </button>
      </header>
      <div className="dvr-content" id="dvr-panel" role="tabpanel" aria-labelledby={`dvr-tab-${tab}`}>
        {tab === 'settings' ? (
          <DvrSettingsTab />
        ) : tab === 'downloads' ? (
          <DownloadsTab />
        ) : tab === 'recorded' ? (
          <RecordedRecordingsTab
            loading={data.loading}
            recorded={data.recorded}
            clockFormat={clockFormat}
            dialogs={dialogs}
            reload={data.reload}
            onPlay={onPlay}
          />
        ) : data.loading ? (
          <LoadingState />
        ) : (
          <ScheduledRecordingsTab
            scheduled={data.scheduled}
            running={data.running}
            clockFormat={clockFormat}
            onEdit={setEditing}
            onCancel={confirmCancel}
            onPlay={onPlay}
          />
        )}
      </div>
      {editing !== null && (
        <EditScheduleModal
          schedule={editing}
          clockFormat={clockFormat}
          onSave={(values) => save(editing, values)}
          onClose={() => setEditing(null)}
        />
      )}
      <dialogs.ModalComponent />
    </div>
  );
}
