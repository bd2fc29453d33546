// The start's notices about the user's files, one at a time over the page:
// the settings file kept aside, and a library that could not be opened.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ModalDialog } from '../common/ModalDialog';
import {
  LIBRARY_NOTICE_TITLE,
  libraryNoticeText,
  NEW_LIBRARY_TEXT,
  OPEN_FOLDER_TEXT,
  QUIT_TEXT,
  quitProgram,
  revealKeptFile,
  SETTINGS_NOTICE_TITLE,
  settingsNoticeText,
  startNewLibrary,
  takeLibraryNotice,
  takeSettingsFileNotice,
  type LibraryNotice,
  type SettingsFileNotice,
} from './startNotices';

export interface NoticeSources {
  settings(): Promise<SettingsFileNotice | null>;
  library(): Promise<LibraryNotice | null>;
}

const DESKTOP: NoticeSources = { settings: takeSettingsFileNotice, library: takeLibraryNotice };

// Once per page load, however often the shell mounts.
let asked: { settings: Promise<SettingsFileNotice | null>; library: Promise<LibraryNotice | null> } | null = null;

export function StartNotices({ sources = DESKTOP }: { sources?: NoticeSources }) {
  const { t } = useTranslation();
  const [settings, setSettings] = useState<SettingsFileNotice | null>(null);
  const [library, setLibrary] = useState<LibraryNotice | null>(null);
  const [libraryError, setLibraryError] = useState<string | null>(null);

  useEffect(() => {
    asked ??= { settings: sources.settings(), library: sources.library() };
    let gone = false;
    void asked.settings.then((found) => {
      if (!gone) setSettings(found);
    });
    void asked.library.then((found) => {
      if (!gone) setLibrary(found);
    });
    return () => {
      gone = true;
    };
  }, [sources]);

  if (settings !== null) {
    const close = () => {
      if (asked) asked = { ...asked, settings: Promise.resolve(null) };
      setSettings(null);
    };
    return (
      <ModalDialog
        isOpen
        type="confirm"
        title={SETTINGS_NOTICE_TITLE}
        message={settingsNoticeText(settings)}
        confirmText={t('common:ok')}
        cancelText={OPEN_FOLDER_TEXT}
        onCancel={() => void revealKeptFile(settings)}
        dismissKeepsWork
        closeOnOverlayClick={false}
        onDismiss={close}
      />
    );
  }
  if (library !== null) {
    const close = () => {
      if (asked) asked = { ...asked, library: Promise.resolve(null) };
      setLibrary(null);
    };
    return (
      <ModalDialog
        isOpen
        type="confirm"
        title={LIBRARY_NOTICE_TITLE}
        message={libraryError === null ? libraryNoticeText(library) : `${libraryNoticeText(library)}\n\n${libraryError}`}
        confirmText={NEW_LIBRARY_TEXT}
        cancelText={QUIT_TEXT}
        onConfirm={() =>
          void startNewLibrary().then((error) => {
            // The dialog comes back with the reason when the file could not be moved.
            if (error !== null) {
              setLibraryError(error);
              setLibrary({ ...library });
            }
          })
        }
        onCancel={() => void quitProgram()}
        dismissKeepsWork
        closeOnOverlayClick={false}
        onDismiss={close}
      />
    );
  }
  return null;
}

/** For tests: a new page load. */
export function resetStartNoticesForTests() {
  asked = null;
}
