// The phone remote and the game controllers: the broadcaster the shell hosts,
// the message types the companion page shares, and the controller input.
export { usePhoneRemote } from './usePhoneRemote';
export { PhoneRemote, type PhoneRemoteInputs, type PlayingChannel, type RemoteMultiview } from './phoneRemote';
export type * from './protocol';
export type { SportsFeed } from './sportsData';
export * from './controller';
export { ControllersRemoteTab } from './settings/ControllersRemoteTab';
