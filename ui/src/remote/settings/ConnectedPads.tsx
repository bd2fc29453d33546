// The pads the desktop sees, read again every 1.5 s while the tab is open so a
// pad plugged in or paired shows up without leaving the screen.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from '../../bridge';

export const PADS_POLL_MS = 1500;

export interface ConnectedPad {
  id: number;
  name: string;
  is_connected: boolean;
  uuid: string;
}

function isPad(value: unknown): value is ConnectedPad {
  const pad = value as ConnectedPad | null;
  return typeof pad === 'object' && pad !== null && typeof pad.id === 'number' && typeof pad.name === 'string';
}

export function ConnectedPads() {
  const { t } = useTranslation();
  const [pads, setPads] = useState<ConnectedPad[]>([]);
  useEffect(() => {
    let gone = false;
    const read = () =>
      invoke<unknown>('get_connected_gamepads').then(
        (answer) => {
          if (!gone) setPads(Array.isArray(answer) ? answer.filter(isPad).filter((pad) => pad.is_connected !== false) : []);
        },
        () => {
          if (!gone) setPads([]);
        },
      );
    void read();
    const timer = setInterval(read, PADS_POLL_MS);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, []);

  if (pads.length === 0) {
    return (
      <div className="controllers-pads controllers-pads--none" role="status">
        <strong>{t('settings:controllers.noGamepads')}</strong>
        <small>{t('settings:controllers.connectHint')}</small>
      </div>
    );
  }
  return (
    <div className="controllers-pads" role="status">
      <strong>{t('settings:controllers.connectedCount', { count: pads.length })}</strong>
      <ul className="controllers-pad-list">
        {pads.map((pad) => (
          <li key={pad.id} className="controllers-pad">
            <span className="controllers-pad-name">{pad.name}</span>
            <span className="controllers-pad-state">{t('settings:controllers.ready')}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
