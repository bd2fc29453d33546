// What the sports feature offers the rest of the interface.
export * from './data';
export { useSportsUI, type SportsUIState } from './uiSlice';
