// Whether this build carries a Discord application id: without one nothing
// can be published and the settings tab says so. Null until the desktop answers.
import { useEffect, useState } from 'react';
import { invoke } from '../bridge';

export function usePresenceAvailable(): boolean | null {
  const [available, setAvailable] = useState<boolean | null>(null);
  useEffect(() => {
    let gone = false;
    invoke<boolean>('discord_presence_available')
      .then((answer) => {
        if (!gone) setAvailable(answer === true);
      })
      .catch(() => {
        if (!gone) setAvailable(false);
      });
    return () => {
      gone = true;
    };
  }, []);
  return available;
}
