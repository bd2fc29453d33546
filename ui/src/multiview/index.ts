// The multiview: the main player with up to three viewers in five layouts.
// The shell holds it (`useMultiviewHost`), draws its overlay and its title-bar
// picker, and hands its operations to the guide and the player.
export { LayoutPicker } from './LayoutPicker';
export type { Layout } from './layoutRules';
export { SoundControls } from './CellControls';
export { MainPlayerBar } from './MainPlayerBar';
export { MultiviewOverlay } from './MultiviewOverlay';
export type { Multiview } from './useMultiview';
export { type MainChannelPlay, useMultiviewHost } from './useMultiviewHost';
