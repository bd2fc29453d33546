// The settings overlay.
export { SettingsPanel } from './panel/SettingsPanel';
export { startAutoBackup, stopAutoBackup } from './backup';
