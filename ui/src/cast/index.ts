// Casting from the title bar: the cast panel, and what the desktop says about
// receivers and the connected one's state.
export { CastPanel, type CastPanelProps } from './CastPanel';
export { useCastFeed } from './castStore';
export { CAST_CURRENT_STREAM_EVENT, castStatusOf, sliderVolume, type CastStatusPayload } from './castState';
