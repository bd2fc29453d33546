// The DVR entries of a guide programme's menu and what they open: the
// recording options (after a portal link is resolved), the conflict
// question, the catch-up download's paddings, and the message that ends
// each path. While any of them shows, the menu itself is hidden; closing the
// last message closes the menu.
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useUIStore } from '../../common/uiStore';
import { useModalDialog } from '../../common/useModalDialog';
import { detectScheduleConflicts, DVR_SETTING_DEFAULTS, getDvrSettings, scheduleRecording, type ScheduleRequest } from '../dvrOperations';
import { formatTimeRange } from '../dashboard/format';
import { CatchupDownloadDialog } from './CatchupDownloadDialog';
import {
  failureText,
  offersCatchup,
  preResolvedStreamUrl,
  scheduleRequestOf,
  startCatchupDownload,
  type RecordTarget,
} from './programRecording';
import { ScheduleOptionsDialog } from './ScheduleOptionsDialog';
import { conflictText, timeMs, wholeOrZero, type ScheduleOptions } from './scheduleRules';

/** One entry of the programme menu, in the shape the menu frame draws. */
export interface RecordEntry {
  key: string;
  icon: string;
  label: string;
  busy: boolean;
  keepOpen: true;
  onSelect(): void | Promise<void>;
}

type Open = null | { kind: 'options'; streamUrl: string | undefined } | { kind: 'catchup' };

export function useProgramRecording(target: RecordTarget, onClose: () => void) {
  const { t } = useTranslation();
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const catchupStart = useSettingsStore((s) => s.catchupStartPadding);
  const catchupEnd = useSettingsStore((s) => s.catchupEndPadding);
  const modal = useModalDialog();
  const [busy, setBusy] = useState<'schedule' | 'catchup' | null>(null);
  const [open, setOpen] = useState<Open>(null);
  const [hidden, setHidden] = useState(false);
  const [defaults, setDefaults] = useState({
    start: DVR_SETTING_DEFAULTS.default_start_padding_sec,
    end: DVR_SETTING_DEFAULTS.default_end_padding_sec,
  });

  useEffect(() => {
    let gone = false;
    getDvrSettings().then(
      (settings) =>
        !gone &&
        setDefaults({ start: Number(settings.default_start_padding_sec) || 0, end: Number(settings.default_end_padding_sec) || 0 }),
      () => undefined,
    );
    return () => {
      gone = true;
    };
  }, []);

  const title = target.program.title ?? '';
  const conclude = (type: 'success' | 'error', heading: string, message: string) => {
    setHidden(true);
    modal.showModal({ type, title: heading, message, confirmText: t('common:ok'), onConfirm: onClose, onClose });
  };

  const beginSchedule = async () => {
    if (busy !== null) return;
    setBusy('schedule');
    try {
      const streamUrl = await preResolvedStreamUrl(target.channelId);
      setHidden(true);
      setOpen({ kind: 'options', streamUrl });
    } catch (error) {
      conclude('error', t('common:contextMenu.schedulingFailed'), failureText(error, t('common:contextMenu.failedResolveStreamUrl')));
    } finally {
      setBusy(null);
    }
  };

  const store = async (request: ScheduleRequest, recordAnyway: boolean) => {
    setBusy('schedule');
    try {
      await scheduleRecording(request, { recordAnyway });
      conclude('success', t('common:contextMenu.recordingScheduled'), t('common:contextMenu.hasBeenScheduled', { name: title }));
    } catch (error) {
      conclude('error', t('common:contextMenu.schedulingFailed'), failureText(error, t('common:contextMenu.failedScheduleRecording')));
    } finally {
      setBusy(null);
    }
  };

  const confirmOptions = async (options: ScheduleOptions, streamUrl: string | undefined) => {
    setOpen(null);
    setBusy('schedule');
    const request = scheduleRequestOf(target, options, streamUrl);
    const found = await detectScheduleConflicts(request);
    setBusy(null);
    if (!found.hasConflict) return store(request, false);
    modal.showConfirm(
      t('common:contextMenu.schedulingConflict'),
      conflictText(found.message),
      () => void store(request, true),
      onClose,
      t('common:contextMenu.ignoreAndRecord'),
      t('common:cancel'),
    );
  };

  const confirmCatchup = async (startPadding: number, endPadding: number) => {
    setOpen(null);
    setBusy('catchup');
    try {
      await startCatchupDownload(target, startPadding, endPadding);
      conclude('success', t('common:contextMenu.recordingStarted'), t('common:contextMenu.startedCatchupRecording', { name: title }));
    } catch (error) {
      conclude('error', t('dvr:downloadFailed', { defaultValue: 'Download Failed' }), failureText(error, t('dvr:failedToStartCatchupDownload', { defaultValue: 'Failed to start catchup download' })));
    } finally {
      setBusy(null);
    }
  };

  const entries: RecordEntry[] = [
    {
      key: 'schedule-recording',
      icon: '📹',
      label: busy === 'schedule' ? t('common:contextMenu.scheduling') : t('common:contextMenu.scheduleRecording'),
      busy: busy === 'schedule',
      keepOpen: true,
      onSelect: beginSchedule,
    },
  ];
  if (offersCatchup(target, Date.now())) {
    entries.push({
      key: 'download-catchup',
      icon: '📥',
      label: busy === 'catchup' ? t('common:contextMenu.preparingDownload', { defaultValue: 'Preparing Download...' }) : t('common:contextMenu.downloadCatchup', { defaultValue: 'Download Catchup' }),
      busy: busy === 'catchup',
      keepOpen: true,
      onSelect: () => {
        setHidden(true);
        setOpen({ kind: 'catchup' });
      },
    });
  }

  const times = formatTimeRange(timeMs(target.program.start), timeMs(target.program.end), clockFormat);
  const cancel = () => {
    setOpen(null);
    onClose();
  };
  let dialog: ReactNode = null;
  if (open?.kind === 'options') {
    const { streamUrl } = open;
    dialog = (
      <ScheduleOptionsDialog
        programTitle={title}
        channelName={target.channelName}
        timeString={times}
        defaultStartPadding={defaults.start}
        defaultEndPadding={defaults.end}
        onConfirm={(options) => void confirmOptions(options, streamUrl)}
        onCancel={cancel}
      />
    );
  } else if (open?.kind === 'catchup') {
    dialog = (
      <CatchupDownloadDialog
        programTitle={title}
        channelName={target.channelName}
        timeString={times}
        defaultStartPadding={wholeOrZero(Number(catchupStart) || 0)}
        defaultEndPadding={wholeOrZero(Number(catchupEnd) || 0)}
        onConfirm={({ startPadding, endPadding }) => void confirmCatchup(startPadding, endPadding)}
        onCancel={cancel}
      />
    );
  }
  const { ModalComponent } = modal;
  return {
    entries,
    /** The menu gives way to a dialog or a message. */
    hidden,
    view: (
      <>
        {dialog}
        <ModalComponent />
      </>
    ),
  };
}
