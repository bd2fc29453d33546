// The phone remote's interface side: the broadcaster the shell hosts, and the
// message types the companion page shares.
export { PhoneRemoteHost, type PhoneRemoteHostProps } from './PhoneRemoteHost';
export { usePhoneRemote } from './usePhoneRemote';
export { PhoneRemote, type PhoneRemoteInputs, type PlayingChannel, type RemoteMultiview } from './phoneRemote';
export type * from './protocol';
export { ControllersRemoteTab } from './settings/ControllersRemoteTab';
