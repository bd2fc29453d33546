// The movie and series pages and their state.
export { useVodUI } from './uiSlice';
export { VodPage } from './VodPage';
