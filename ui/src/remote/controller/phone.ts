// The phone remote's commands that drive the page: the phone side hands each
// `remote://cmd` message here. They act whether or not pads are switched on.
import { emitAppEvent } from '../../common/pageEvents';
import { spatialNavigate, type SpatialKey } from '../../spatial';
import { dispatchControllerAction, setLastInputSource } from './actions';

export interface PhoneNavMessage {
  type?: unknown;
  key?: unknown;
  view?: unknown;
  query?: unknown;
  commit?: unknown;
  fieldId?: unknown;
  text?: unknown;
  cancel?: unknown;
  action?: unknown;
}

const KEYS: readonly SpatialKey[] = ['up', 'down', 'left', 'right', 'select', 'back'];
const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

export function handlePhoneNavMessage(message: PhoneNavMessage | null | undefined): void {
  if (message === null || message === undefined || typeof message !== 'object') return;
  setLastInputSource('remote');
  switch (message.type) {
    case 'nav':
      if (KEYS.includes(message.key as SpatialKey)) spatialNavigate(message.key as SpatialKey);
      return;
    case 'openView':
      if (typeof message.view === 'string' && message.view !== '') emitAppEvent('zelmo:navigate-view', { view: message.view });
      return;
    case 'searchQuery':
      emitAppEvent('zelmo:remote-search-query', { query: textOf(message.query), commit: message.commit === true });
      return;
    case 'textInput':
      emitAppEvent('zelmo:remote-text-input', {
        fieldId: textOf(message.fieldId),
        text: textOf(message.text),
        commit: message.commit === true,
        cancel: message.cancel === true,
      });
      return;
  }
  // Any other command naming an action is a button press from the phone: it
  // goes through the same table, and makes the controller the last source.
  if (typeof message.action === 'string') dispatchControllerAction(message.action);
}
