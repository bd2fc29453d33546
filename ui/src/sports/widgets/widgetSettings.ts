// Whether the score strip and the live-games sidebar are on, kept in page
// storage: the shell reads them to draw the widgets, the sports hub's live tab
// switches them.
import { create } from 'zustand';
import { pageStorage, readStoredText, writeStoredText } from '../../common/storage';
import { tickerModeOf, type TickerMode } from './widgetRules';

export const TICKER_MODE_KEY = 'sportsOverlayWidget';
export const SIDEBAR_KEY = 'sportsLiveSidebarWidget';

export interface SportsWidgetSettings {
  tickerMode: TickerMode | null;
  sidebarEnabled: boolean;
  setTickerMode(mode: TickerMode | null): void;
  setSidebarEnabled(on: boolean): void;
}

function forget(key: string) {
  try {
    pageStorage()?.removeItem(key);
  } catch {
    // Nothing stored to forget.
  }
}

export const useSportsWidgetSettings = create<SportsWidgetSettings>()((set) => ({
  tickerMode: tickerModeOf(readStoredText(TICKER_MODE_KEY)),
  sidebarEnabled: readStoredText(SIDEBAR_KEY) === 'true',
  setTickerMode: (mode) => {
    if (mode === null) forget(TICKER_MODE_KEY);
    else writeStoredText(TICKER_MODE_KEY, mode);
    set({ tickerMode: mode });
  },
  setSidebarEnabled: (on) => {
    if (on) writeStoredText(SIDEBAR_KEY, 'true');
    else forget(SIDEBAR_KEY);
    set({ sidebarEnabled: on });
  },
}));
