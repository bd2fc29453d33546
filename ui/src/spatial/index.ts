// The TV-style focus engine, for the shell and for the controllers, the
// keyboard controller and the phone remote that drive it with six keys.
export { ACTIVITY_EVENT, spatialNavigate, setJellyfinEmbedFocus, select as spatialSelect, back as spatialBack, type SpatialKey } from './actions';
export {
  dropOffscreenFocus,
  focusElement,
  focusInitial,
  hasRegionMemory,
  isSpatialActive,
  moveFocus,
  restoreFocusSoon,
  restoreRegionFocus,
} from './engine';
export { setEmbedSeam, type EmbedSeam, type EmbedSignals } from './embed';
export { startSpatialNavigation, useSpatialNavigation } from './lifecycle';
export type { Direction } from './scoring';
