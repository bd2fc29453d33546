// The phone remote for the life of the shell: one PhoneRemote, fed the
// shell's latest state on every render.
import { useEffect, useRef, useState } from 'react';
import { PhoneRemote, type PhoneRemoteInputs } from './phoneRemote';

export function usePhoneRemote(inputs: PhoneRemoteInputs): { isRemoteClientConnected: boolean } {
  const [connected, setConnected] = useState(false);
  const remote = useRef<PhoneRemote | null>(null);
  const latest = useRef(inputs);
  latest.current = inputs;
  useEffect(() => {
    const made = new PhoneRemote(latest.current, setConnected);
    remote.current = made;
    void made.start();
    return () => {
      made.stop();
      remote.current = null;
    };
  }, []);
  useEffect(() => {
    remote.current?.update(inputs);
  });
  return { isRemoteClientConnected: connected };
}
