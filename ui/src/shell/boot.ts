// The page's start once the translations, the settings model, the page logger
// and the bridge objects exist (the entry script imports them in that order):
// the storage guard, the settings file, the library database, then the first
// render. Later steps read what earlier ones set, so the order matters.
import { polyfillsReady } from '../bridge/polyfills';
import { initDatabase } from '../data/database';
import { hydrateSettings } from '../settings/hydrateSettings';
import { reportSchemaFailures } from './libraryUpgrade';
import { logError } from './logger';
import { installStorageQuotaGuard } from './storage';

export interface BootSteps {
  render(): void;
}

export async function boot({ render }: BootSteps): Promise<void> {
  try {
    await polyfillsReady;
  } catch (error) {
    logError('[boot] bridge objects failed:', String(error));
  }
  installStorageQuotaGuard();
  // Both run alongside the first render; the shell waits on the flags they set.
  void hydrateSettings();
  initDatabase().then(reportSchemaFailures, (error: unknown) =>
    logError('[db] opening the library database failed:', String(error)),
  );
  render();
}
