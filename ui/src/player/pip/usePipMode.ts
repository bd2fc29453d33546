// The main window's picture-in-picture mode as the shell holds it: entering
// and leaving, the aspect lock that follows the aspect mode while in it, and
// the controls that show for a moment after activity.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../bridge';
import { enterPip, leavePip, type NormalGeometry, pipAspectRatioValue } from './pipWindow';

/** How long the PiP controls stay after the last activity. */
export const PIP_CONTROLS_MS = 1000;

export interface PipMode {
  pipMode: boolean;
  pipControlsVisible: boolean;
  togglePip(): Promise<void>;
  exitPip(): Promise<void>;
  showPipControls(): void;
}

export function usePipMode(aspectMode: string): PipMode {
  const [pipMode, setPipMode] = useState(false);
  const [pipControlsVisible, setPipControlsVisible] = useState(false);
  const normal = useRef<NormalGeometry | null>(null);
  const inPip = useRef(false);
  const busy = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const aspect = useRef(aspectMode);
  // The mode the lock was last asked for: entering asks for it itself.
  const locked = useRef<string | null>(null);
  aspect.current = aspectMode;

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const showPipControls = useCallback(() => {
    setPipControlsVisible(true);
    stopTimer();
    timer.current = setTimeout(() => setPipControlsVisible(false), PIP_CONTROLS_MS);
  }, []);

  const exitPip = useCallback(async () => {
    if (!inPip.current || busy.current) return;
    busy.current = true;
    try {
      if (!(await leavePip(normal.current))) return;
      stopTimer();
      normal.current = null;
      locked.current = null;
      inPip.current = false;
      setPipMode(false);
      setPipControlsVisible(false);
    } finally {
      busy.current = false;
    }
  }, []);

  const togglePip = useCallback(async () => {
    if (inPip.current) return exitPip();
    if (busy.current) return;
    busy.current = true;
    try {
      const entered = await enterPip(aspect.current);
      if (entered === null) return;
      normal.current = entered;
      locked.current = aspect.current;
      inPip.current = true;
      setPipMode(true);
      setPipControlsVisible(true);
    } finally {
      busy.current = false;
    }
  }, [exitPip]);

  // While in PiP the lock follows the aspect mode; an answer overtaken by a newer change is dropped.
  useEffect(() => {
    if (!pipMode || locked.current === aspectMode) return;
    locked.current = aspectMode;
    let current = true;
    void pipAspectRatioValue(aspectMode).then((ratio) => {
      if (current) void invoke('set_pip_aspect_lock', { ratio }).catch(() => undefined);
    });
    return () => {
      current = false;
    };
  }, [pipMode, aspectMode]);

  useEffect(() => stopTimer, []);

  return { pipMode, pipControlsVisible, togglePip, exitPip, showPipControls };
}
