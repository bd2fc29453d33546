// The add-on and Nuvio screens' state, for the shell's navigation and the
// settings overlay's unsaved-layout question.
export { useAddonsUI } from './uiStore';
