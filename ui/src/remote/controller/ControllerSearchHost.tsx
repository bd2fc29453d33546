// The shell's holder of the controller search dialog: a pad's search button
// opens it, and it shares its past searches with the title bar's box.
import { useState } from 'react';
import { useAppEvents } from '../../common/pageEvents';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useSearchHistory } from '../../common/useSearchHistory';
import { ControllerSearchOverlay, type SearchScope } from './ControllerSearchOverlay';

export function ControllerSearchHost(props: { onSearch(text: string, scope: SearchScope): void }) {
  const [open, setOpen] = useState(false);
  const stored = useSettingsStore((s) => s.advancedSearchScope);
  const searches = useSearchHistory('titlebar');
  useAppEvents({ 'zelmo:gamepad-open-search': () => setOpen(true) });
  const scope: SearchScope = stored === 'channels' || stored === 'epg' ? stored : 'both';
  return (
    <ControllerSearchOverlay
      isOpen={open}
      initialScope={scope}
      history={searches.history}
      addToHistory={searches.addToHistory}
      removeFromHistory={searches.removeFromHistory}
      clearHistory={searches.clearHistory}
      onSearch={(text, chosen) => {
        setOpen(false);
        props.onSearch(text, chosen);
      }}
      onClose={() => setOpen(false)}
    />
  );
}
