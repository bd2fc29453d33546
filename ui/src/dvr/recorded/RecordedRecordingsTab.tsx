// The recorded files, newest first: each with its picture, played, renamed,
// converted to MP4 or MKV, or deleted from the list or from the disk.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { localizeNativeError } from '../../i18n';
import type { useModalDialog } from '../../common/useModalDialog';
import { convertRecording, deleteRecording, updateRecordingTitle, type DvrRecording } from '../dvrOperations';
import { EmptyState, LoadingState } from '../dashboard/cardParts';
import { RecordingCard, type ConvertTarget } from './RecordingCard';
import { filePath } from './recordedRules';
import { useRecordingThumbnails } from './useRecordingThumbnails';
import './recordedRecordings.css';

interface Props {
  /** The lists are being read: the spinner shows, the pictures and marks stay. */
  loading: boolean;
  recorded: DvrRecording[];
  clockFormat: string;
  dialogs: ReturnType<typeof useModalDialog>;
  /** Reads the lists again; with the spinner over the tab while it reads. */
  reload(spinner: boolean): Promise<void>;
  onPlay?(recording: DvrRecording): void;
}

export function RecordedRecordingsTab({ loading, recorded, clockFormat, dialogs, reload, onPlay }: Props) {
  const { t } = useTranslation();
  const thumbnails = useRecordingThumbnails(recorded);
  const [converting, setConverting] = useState<Record<number, boolean>>({});
  const [menuFor, setMenuFor] = useState<number | null>(null);
  const failed = (message: string) => dialogs.showError(t('common:contextMenu.error'), message);

  const remove = async (recording: DvrRecording, deleteFile: boolean) => {
    let done = false;
    try {
      done = await deleteRecording(recording.id, deleteFile);
    } catch {
      // Told below, like a refusal.
    }
    if (!done) failed(t('dvr:failedToDeleteRecording'));
    await reload(true);
  };

  const confirmDelete = (recording: DvrRecording) => {
    if (filePath(recording) !== '') {
      dialogs.showConfirmThree(
        t('dvr:deleteRecordingFile'),
        t('dvr:deleteRecordingChoiceMsg'),
        () => remove(recording, true),
        () => remove(recording, false),
        undefined,
        t('dvr:deleteFromDrive'),
        t('dvr:removeFromList'),
        t('common:cancel'),
      );
      return;
    }
    dialogs.showConfirm(
      t('dvr:removeRecording'),
      t('dvr:removeRecordingConfirm'),
      () => remove(recording, false),
      undefined,
      t('dvr:remove'),
      t('common:cancel'),
    );
  };

  const rename = (recording: DvrRecording) =>
    dialogs.showPrompt(
      t('dvr:renameRecording'),
      t('dvr:renameRecordingPrompt'),
      async (text) => {
        const title = text.trim();
        if (title === '' || title === recording.program_title) return;
        let done = false;
        try {
          done = await updateRecordingTitle(recording.id, title);
        } catch {
          // Told below, like a refusal.
        }
        if (!done) failed(t('dvr:failedToRenameRecording'));
        else await reload(false);
      },
      undefined,
      t('dvr:recordingTitle'),
      recording.program_title,
      t('dvr:save'),
      t('common:cancel'),
    );

  const convert = async (recording: DvrRecording, target: ConvertTarget) => {
    setMenuFor(null);
    setConverting((marks) => ({ ...marks, [recording.id]: true }));
    try {
      await convertRecording(recording.id, target);
    } catch (error) {
      const raw = error instanceof Error ? error.message : String(error);
      failed(t('dvr:manualConversionFailed', { error: localizeNativeError(raw) || raw }));
    } finally {
      setConverting(({ [recording.id]: _done, ...rest }) => rest);
    }
  };

  const toggleMenu = useCallback((recording: DvrRecording | null) => setMenuFor(recording?.id ?? null), []);

  if (loading) return <LoadingState />;
  if (recorded.length === 0) return <EmptyState title={t('dvr:noRecordings')} hint={t('dvr:noRecordingsHint')} />;
  return (
    <div className="dvr-card-grid dvr-recordings-grid">
      {recorded.map((recording) => (
        <RecordingCard
          key={recording.id}
          recording={recording}
          thumbnail={thumbnails[recording.id]}
          clockFormat={clockFormat}
          converting={converting[recording.id] === true}
          menuOpen={menuFor === recording.id}
          onPlay={onPlay}
          onDelete={confirmDelete}
          onRename={rename}
          onToggleMenu={toggleMenu}
          onConvert={(r, target) => void convert(r, target)}
        />
      ))}
    </div>
  );
}
