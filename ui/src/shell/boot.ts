// The page's start once the translations, the settings model and the page
// logger exist (the entry script imports them in that order): the bridge
// objects, the interface version from the settings file, the theme, the
// scroll listener, the context-menu guard, the storage guard, the settings
// file, the library database, then the first render. Later steps read what
// earlier ones set, so the order matters; nothing waits for the desktop's
// answers before the first render.
import { initDatabase } from '../data/database';
import { startBridgeObjects } from './bridgeObjects';
import { hydrateSettings } from '../common/settings/hydrateSettings';
import { installScrollTurbo } from '../theme/scrollTurbo';
import { startThemeRuntime } from '../theme/startTheme';
import { loadInitialUiVersion } from '../theme/uiVersion';
import { installContextMenuGuard } from '../common/contextMenu';
import { reportSchemaFailures } from './libraryUpgrade';
import { logError } from '../common/logger';
import { installStorageQuotaGuard } from '../common/storage';
import { startSportsPreferences } from '../sports';

export interface BootSteps {
  render(): void;
}

export function boot({ render }: BootSteps): void {
  // window.storage and window.fetchProxy are there at once; window.mpv and
  // window.debug follow the debug switches' read, and callers test for them.
  startBridgeObjects().catch((error: unknown) => logError('[boot] bridge objects failed:', String(error)));
  void loadInitialUiVersion();
  // Before the first render, so the first frame already wears the user's theme.
  startThemeRuntime();
  installScrollTurbo();
  installContextMenuGuard();
  installStorageQuotaGuard();
  // Both run alongside the first render; the shell waits on the flags they set.
  void hydrateSettings();
  initDatabase().then(reportSchemaFailures, (error: unknown) =>
    logError('[db] opening the library database failed:', String(error)),
  );
  startSportsPreferences();
  render();
}
