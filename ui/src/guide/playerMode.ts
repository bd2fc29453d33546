// Where a channel chosen in the guide plays: the live mode the settings keep
// ("off" is the embedded player), the order the guide's mode button cycles
// through, and the hint it shows. The pop-out is offered only once it exists.
export type LiveMode = 'off' | 'popout' | 'external';

/** The mode in force: anything unknown, and the pop-out while it is not there, is the embedded player. */
export function liveModeOf(stored: unknown, popoutAvailable: boolean): LiveMode {
  if (stored === 'external') return 'external';
  if (stored === 'popout' && popoutAvailable) return 'popout';
  return 'off';
}

/** Embedded → Popout → External → Embedded; without the pop-out, Embedded ↔ External. */
export function nextLiveMode(stored: unknown, popoutAvailable: boolean): LiveMode {
  const order: readonly LiveMode[] = popoutAvailable ? ['off', 'popout', 'external'] : ['off', 'external'];
  const at = order.indexOf(liveModeOf(stored, popoutAvailable));
  return order[(at + 1) % order.length];
}

/** The translation keys of the button's label and hint. */
export function liveModeTexts(mode: LiveMode, popoutAvailable: boolean): { label: string; hint: string } {
  if (mode === 'popout') return { label: 'player:popout', hint: 'player:popoutModeHint' };
  if (mode === 'external') {
    return { label: 'player:external', hint: popoutAvailable ? 'player:externalModeHint' : 'player:externalModeHintNoPopout' };
  }
  return { label: 'player:embedded', hint: popoutAvailable ? 'player:embeddedModeHint' : 'player:embeddedModeHintNoPopout' };
}
