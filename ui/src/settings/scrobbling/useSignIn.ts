// A sign-in flow held by a settings screen: its state drawn, a success shown
// for 2 seconds before the connected view, its timers stopped when the screen
// goes away.
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import { SignInFlow, type SignInService, type SignInState } from '../../scrobble';

export const SUCCESS_SHOWN_MS = 2_000;

export function useSignIn(service: () => SignInService) {
  const [state, setState] = useState<SignInState>({ phase: 'idle' });
  const flow = useRef<SignInFlow | null>(null);
  flow.current ??= new SignInFlow(service(), setState);

  useEffect(() => {
    if (state.phase !== 'success') return undefined;
    const timer = setTimeout(() => flow.current?.cancel(), SUCCESS_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [state.phase]);

  useEffect(() => () => flow.current?.dispose(), []);

  return {
    state,
    begin: () => void flow.current?.begin(),
    cancel: () => flow.current?.cancel(),
  };
}

/** Opens a service's page in the user's browser. */
export function openInBrowser(url: string): void {
  invoke('open_external_url', { url }).catch(() => undefined);
}

/** Puts a sign-in code on the clipboard; where there is none the code stays on screen to type. */
export function copyCode(code: string): void {
  navigator.clipboard?.writeText(code).catch(() => undefined);
}
