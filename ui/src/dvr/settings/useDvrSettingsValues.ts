// The DVR settings tab's values: read once when the tab is shown, then each
// change is shown at once and saved as its one key. The desktop reads the
// stored values afresh at its next recording or cleanup pass.
import { useCallback, useEffect, useState } from 'react';
import i18next from 'i18next';
import { addToast } from '../../common/toastStore';
import { errorText } from '../../data/writeQueue';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { requestRecordingsFolder } from '../../common/settings/desktopSettings';
import { getDvrSettings, saveDvrSetting } from '../dvrOperations';
import { INITIAL_VALUES, valuesFromSettings, type DvrSettingsValues } from './settingsRules';

export function useDvrSettingsValues() {
  const [values, setValues] = useState<DvrSettingsValues>(INITIAL_VALUES);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    getDvrSettings()
      .then((settings) => {
        if (!live) return;
        const read = valuesFromSettings(settings);
        setValues(read);
        useSettingsStore.getState().setSeparateDownloadFolders(read.separateDownloadFolders);
      })
      // A failed read is silent: the tab shows its initial values.
      .catch(() => {})
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, []);

  /** Shows the value and stores it under `key`; a failed write is told, the control keeps the value. */
  const change = useCallback(<K extends keyof DvrSettingsValues>(field: K, key: string, value: DvrSettingsValues[K]) => {
    setValues((current) => ({ ...current, [field]: value }));
    saveDvrSetting(key, value).catch((error: unknown) => {
      addToast(i18next.t('settings:dvr.saveFailed', { error: errorText(error) }), 'error');
    });
  }, []);

  /**
   * The recordings folder is the desktop's to change: its own chooser writes
   * `storage_path` with its record of the folder, which the recorder follows
   * only while both agree. The folder shown is read back from the library,
   * so a cancel shows what was stored before.
   */
  const chooseStorageFolder = useCallback(async () => {
    await requestRecordingsFolder();
    const settings = await getDvrSettings();
    const storagePath = typeof settings.storage_path === 'string' ? settings.storage_path : '';
    setValues((current) => ({ ...current, storagePath }));
  }, []);

  return { values, loading, change, chooseStorageFolder };
}
