// The settings namespace in two halves: the screen's own keys and the tabs
// from Sources to Nuvio, then the remaining tabs and the dialogs.
import { settingsFirstTabs } from './settingsFirstTabs';
import { settingsOtherTabs } from './settingsOtherTabs';

export const settings = { ...settingsFirstTabs, ...settingsOtherTabs };
