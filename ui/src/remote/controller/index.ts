// Pads, the keyboard controller and the phone's navigation turned into one stream of actions.
export { dispatchControllerAction, debouncedAction, isRemoteLastSource } from './actions';
export { handlePhoneNavMessage, type PhoneNavMessage } from './phone';
export { useKeyboardController, keyLabel, keyMappingName } from './keyboard';
export { useControllerInput, connectedControllers, onConnectedControllers } from './useControllerInput';
export { onControllerButton, onControllerStick, setControllerCapture, setKeyCapture } from './state';
export { registerRemoteTextField, lookupRemoteTextField, sendToPhones, applyRemoteTextInput, type RemoteTextField } from './textFields';
export { OnScreenKeyboard, TextEntryModal } from './OnScreenKeyboard';
export { ControllerSearchOverlay, type SearchScope } from './ControllerSearchOverlay';
export { ControllerSearchHost } from './ControllerSearchHost';
export { useRemoteTextField, type RemoteTextFieldBinding } from './useRemoteTextField';
