// The settings overlay.
export { SettingsPanel } from './panel/SettingsPanel';
