// What the settings overlay loads when it opens (the playlist sources, the
// credential-store answer, the settings with their defaults) and the change
// handlers its screens call.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { PlaylistSource } from '../../bridge/windowObjects';
import { useAppEvents } from '../../common/pageEvents';
import { addToast } from '../../common/toastStore';
import type { OverlayState, SecretKeyHome } from '../../common/settings/settingsScreen';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { defaultOverlayValues, readOverlayValues, type OverlayValues } from '../../common/settings/overlayValues';
import { pruneGlobalEpgLinks } from '../../epg';
import { settingNotSavedText, writeInterfaceGroup, writeSetting, type WriteFailureHandler } from './writeSetting';

function sourceIds(sources: readonly PlaylistSource[]): Set<string> {
  return new Set(sources.map((source) => source?.id).filter((id): id is string => typeof id === 'string'));
}

export function useOverlayValues(): OverlayState {
  const [values, setValues] = useState<OverlayValues>(() =>
    defaultOverlayValues({ showVolumePercent: useSettingsStore.getState().showVolumePercent }),
  );
  const [sources, setSources] = useState<PlaylistSource[]>([]);
  const [secretKeyHome, setSecretKeyHome] = useState<SecretKeyHome | null>(null);

  // The shown value stays as chosen; the user learns which key did not reach the file.
  const onFailure = useCallback<WriteFailureHandler>(
    (keys) => {
      for (const key of keys) {
        addToast(settingNotSavedText(key), 'error');
      }
    },
    [],
  );

  // The opening reads run once, whatever language the failure text is in later.
  const reportFailure = useRef(onFailure);
  reportFailure.current = onFailure;

  const reloadSources = useCallback(async () => {
    const storage = window.storage;
    if (storage === undefined) return;
    const list = (await storage.getSources()).data;
    const read = Array.isArray(list) ? list : [];
    setSources(read);
    pruneGlobalEpgLinks(sourceIds(read));
  }, []);

  useEffect(() => {
    const storage = window.storage;
    if (storage === undefined) return;
    let gone = false;
    void (async () => {
      await reloadSources().catch(() => undefined);
      // The desktop answers true when the keyring holds the key; else the key
      // file of the data folder protects them.
      const answer = await storage.isEncryptionAvailable().catch(() => null);
      if (!gone) setSecretKeyHome(answer?.data === true ? 'keyring' : 'key-file');
      const stored = await storage.getSettings().catch(() => null);
      if (gone || stored === null) return;
      const store = useSettingsStore.getState();
      const { values: read, migration } = readOverlayValues(stored.data ?? {}, {
        showVolumePercent: store.showVolumePercent,
      });
      setValues(read);
      useSettingsStore.setState({ timeshiftCacheBytes: read.timeshiftCacheBytes });
      if (migration !== null) {
        useSettingsStore.setState(migration);
        storage
          .updateSettings(migration)
          .catch((error: unknown) => reportFailure.current(Object.keys(migration), error));
      }
    })();
    return () => {
      gone = true;
    };
  }, [reloadSources]);

  const change = useCallback(
    (key: string, value: unknown) => {
      const changed = writeSetting(key, value, onFailure);
      setValues((current) => ({ ...current, ...changed }));
    },
    [onFailure],
  );

  const changeInterfaceGroup = useCallback(
    (patch: Record<string, unknown>) => {
      const changed = writeInterfaceGroup(patch, onFailure);
      setValues((current) => ({ ...current, ...changed }));
    },
    [onFailure],
  );

  // Values changed elsewhere (the channel sidebar, the guide's resize handle) show here at once.
  const takeDetail = (detail: unknown) => {
    if (typeof detail === 'object' && detail !== null) setValues((current) => ({ ...current, ...detail }));
  };
  useAppEvents({
    'zelmo:category-settings-changed': takeDetail,
    'zelmo:vod-navigation-settings-changed': takeDetail,
    'zelmo:transparent-guide-height-changed': (detail) => {
      const height = (detail as { height?: unknown } | null)?.height;
      if (typeof height === 'number') setValues((current) => ({ ...current, transparentGuideHeight: height }));
    },
  });

  return { values, sources, secretKeyHome, change, changeInterfaceGroup, reloadSources, notSavedText: settingNotSavedText };
}
