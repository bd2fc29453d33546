// Opens the failover groups screen wherever it is asked for (the guide's
// toolbar, the player's failover menu) through one page event, so the
// askers need not know where the screen is drawn.
import { useState } from 'react';
import { emitAppEvent, useAppEvents } from '../common/pageEvents';
import { FailoverGroupList } from './FailoverGroupList';

export const OPEN_FAILOVER_GROUPS_EVENT = 'zelmo:open-failover-groups';

export const openFailoverGroups = () => emitAppEvent(OPEN_FAILOVER_GROUPS_EVENT);

export function FailoverGroupsHost() {
  const [open, setOpen] = useState(false);
  useAppEvents({ [OPEN_FAILOVER_GROUPS_EVENT]: () => setOpen(true) });
  return open ? <FailoverGroupList onClose={() => setOpen(false)} /> : null;
}
